#include "LogComments.h"
#include "LogWriter.h"
#include "TestPrint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

TEST(CsvLogName, DateAndTimePattern)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(
        LogFileBaseName("/data/Logs", "ECU", QDateTime(QDate(2004, 1, 5), QTime(14, 3, 27)), us),
        "/data/Logs/QuillonLog-ECU-Mon Jan 5 2004 14-03.27");
    EXPECT_EQ(LogFileBaseName("/l", "WRX", QDateTime(QDate(2010, 12, 23), QTime(9, 5, 7)), us),
              "/l/QuillonLog-WRX-Thu Dec 23 2010 09-05.07");
}

class CsvLogFile : public ::testing::Test {
  protected:
    void TearDown() override { TCsvLogFile::SimulateWriteFailureAfter(-1); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

  private:
    QTemporaryDir FDir;
};

TEST_F(CsvLogFile, EachLineReachesTheFileBeforeClose)
{
    const QString path = Path("log.csv");
    TCsvLogFile log;
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_TRUE(log.WriteLine("Time,\r\n"));
    EXPECT_EQ(ReadAll(path), "Time,\r\n"); // on disk while still open
    EXPECT_TRUE(log.WriteLine("       5, \r\n"));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ReadAll(path), "Time,\r\n       5, \r\n");
    EXPECT_FALSE(log.WriteLine("x")); // closed
}

TEST_F(CsvLogFile, AnExistingLogIsNeverOverwritten)
{
    const QString base = Path("QuillonLog-ECU-Mon Jan 5 2004 14-03.27");
    const QByteArray older = "Time,\r\n     120, 2450, \r\n";
    {
        QFile old(base + ".csv");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(older);
    }
    TCsvLogFile log;
    EXPECT_FALSE(log.Open(base + ".csv"));
    EXPECT_EQ(ReadAll(base + ".csv"), older);

    // The next name is free; a comments file alone also takes a name.
    EXPECT_EQ(UniqueLogBaseName(base), base + " (2)");
    QFile(base + " (2).txt").open(QIODevice::WriteOnly);
    EXPECT_EQ(UniqueLogBaseName(base), base + " (3)");
    EXPECT_EQ(UniqueLogBaseName(Path("fresh")), Path("fresh"));
}

TEST_F(CsvLogFile, FailuresAreReported)
{
    TCsvLogFile log;
    QString error;
    EXPECT_FALSE(log.Open(Path("no such folder/log.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.WriteLine("Time,\r\n"));
    log.Close(); // must not complain or throw
}

TEST_F(CsvLogFile, AFailedWriteEndsTheFileAtItsLastCompleteLine)
{
    // The failing line gets half-way to the disk, as on a disk that fills up mid-line.
    TCsvLogFile::SimulateWriteFailureAfter(2);
    TCsvLogFile log;
    ASSERT_TRUE(log.Open(Path("log.csv")));
    EXPECT_TRUE(log.WriteLine("Time,Engine Speed (rpm),\r\n"));
    EXPECT_TRUE(log.WriteLine("       0, 800, \r\n"));
    EXPECT_FALSE(log.WriteLine("      20, 825, \r\n"));
    EXPECT_EQ(ReadAll(Path("log.csv")), "Time,Engine Speed (rpm),\r\n       0, 800, \r\n");
    log.Close();
    EXPECT_EQ(ReadAll(Path("log.csv")), "Time,Engine Speed (rpm),\r\n       0, 800, \r\n");
}

TEST_F(CsvLogFile, CommentsFile)
{
    const QString path = Path("log.txt");
    ASSERT_TRUE(SaveCommentsFile(path, {"Log From Subaru ECU", "", "caf\u00E9 90\u00B0"}));
    EXPECT_EQ(ReadAll(path), "Log From Subaru ECU\r\n\r\ncaf\xE9 90\xB0\r\n");

    // An empty memo writes nothing.
    EXPECT_TRUE(SaveCommentsFile(Path("empty1.txt"), {}));
    EXPECT_TRUE(SaveCommentsFile(Path("empty2.txt"), {""}));
    EXPECT_FALSE(QFile::exists(Path("empty1.txt")));
    EXPECT_FALSE(QFile::exists(Path("empty2.txt")));

    EXPECT_FALSE(SaveCommentsFile(Path("no such folder/log.txt"), {"x"}));
}

// The comments file is read back as the viewer shows it: lines joined by "\n", without
// the last line end; a long one in part.
TEST_F(CsvLogFile, CommentsFileIsReadBack)
{
    const QString log = Path("abc.csv");
    EXPECT_EQ(CommentsFileName(log), Path("abc.txt"));
    EXPECT_EQ(CommentsFileName(Path("notes.txt")), ""); // would be the log itself
    EXPECT_EQ(CommentsFileName("ab"), "");

    EXPECT_FALSE(ReadCommentsFile(Path("abc.txt"), 100).Found);
    ASSERT_TRUE(SaveCommentsFile(Path("abc.txt"), {"Log From Subaru ECU", "Wet road, 20 \u00B0C"}));
    const TCommentsRead all = ReadCommentsFile(Path("abc.txt"), 100);
    EXPECT_TRUE(all.Found);
    EXPECT_FALSE(all.Partial);
    EXPECT_EQ(all.Text, "Log From Subaru ECU\nWet road, 20 \u00B0C");
    const TCommentsRead part = ReadCommentsFile(Path("abc.txt"), 8);
    EXPECT_TRUE(part.Partial);
    EXPECT_EQ(part.Text, "Log From");

    // Saved again as edited: an emptied memo is an empty file, not none.
    ASSERT_TRUE(WriteCommentsFile(Path("abc.txt"), {}));
    EXPECT_EQ(ReadAll(Path("abc.txt")), "");
    QString why;
    EXPECT_FALSE(WriteCommentsFile(Path("no such folder/abc.txt"), {"x"}, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(CsvComments, FirstLine)
{
    EXPECT_EQ(CommentsFirstLine(""), "Log From Subaru ECU");
    EXPECT_EQ(CommentsFirstLine("2002 WRX"), "Log From 2002 WRX");
    const QString longText = CommentsFirstLine(QString(100, 'x'));
    EXPECT_EQ(longText.size(), 89);
    EXPECT_TRUE(longText.startsWith("Log From xxx"));
}

} // namespace
