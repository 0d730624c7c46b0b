// The user guide for screen files: its examples load as the guide says, and it names every
// identifier a file may use, so that the guide cannot drift from the reader.
#include "DashFile.h"
#include "DashScreen.h"
#include "EcuConstData.h"
#include "SensorTypes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Guide()
{
    QFile f(QStringLiteral(QUILLON_DASH_GUIDE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << QUILLON_DASH_GUIDE;
    return QString::fromUtf8(f.readAll());
}

// The blocks fenced as dash-screen, in order.
QStringList Examples(const QString& guide)
{
    QStringList out;
    static const QRegularExpression fence(QStringLiteral("```dash-screen\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = fence.globalMatch(guide); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

} // namespace

TEST(DashGuide, ExamplesLoadAsDescribed)
{
    const QStringList examples = Examples(Guide());
    ASSERT_EQ(examples.size(), 3);
    QTemporaryDir dir; // the pictures named are not there: the screen loads all the same
    std::vector<QSet<QString>> classes;
    for (const QString& text : examples) {
        TDashScreen screen;
        screen.SetBaseDirectory(dir.path());
        try {
            screen.Load(ParseScreenFile(text.toUtf8()));
        } catch (const EDashFileError& e) {
            ADD_FAILURE() << e.Message.toStdString() << "\n" << text.left(200).toStdString();
            continue;
        }
        QSet<QString> kinds;
        for (const auto& e : screen.Elements)
            kinds << e->ClassName();
        classes.push_back(kinds);
        // What the program writes of it reads back as the same screen.
        TDashScreen again;
        again.SetBaseDirectory(dir.path());
        again.Load(ParseScreenFile(WriteScreenFile(screen.Save())));
        EXPECT_EQ(again.Save(), screen.Save());
    }
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[1], QSet<QString>{QStringLiteral("TRoundGauge")}); // a single gauge
    EXPECT_EQ(classes[2].size(), 8) << "every element";
}

TEST(DashGuide, NamesEveryIdentifierAFileMayUse)
{
    const QString guide = Guide();
    QStringList missing;
    const auto need = [&](const QString& ident) {
        if (!guide.contains(QLatin1Char('`') + ident + QLatin1Char('`'))) missing << ident;
    };
    for (int p = 0; p < EcuParamCount; ++p)
        need(EcuParamIdent(p));
    for (int s = 0; s < EcuSwitchCount; ++s)
        need(EcuSwitchIdent(s));
    for (int c = 0; c < SensorChannelCount; ++c)
        need(SensorChannelIdent(static_cast<TSensorChannel>(c)));
    for (uint32_t v = 0x80000000u; v <= 0x80000018u; ++v)
        need(*ColourIdent(v));
    for (uint32_t v : {0x000000u, 0x000080u, 0x008000u, 0x008080u, 0x800000u, 0x800080u, 0x808000u,
                       0x808080u, 0xC0C0C0u, 0x0000FFu, 0x00FF00u, 0x00FFFFu, 0xFF0000u, 0xFF00FFu,
                       0xFFFF00u, 0xFFFFFFu, 0x1FFFFFFFu})
        need(*ColourIdent(v));
    for (const char* c : {"TDashBackground", "TDashText", "TRoundGauge", "TLedBarGauge",
                          "TAnalTextGauge", "TSwitchDashGauge", "TThresholdGauge", "TDashDtcText"})
        if (!guide.contains(QLatin1String(c))) missing << QLatin1String(c);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}
