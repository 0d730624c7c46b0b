// The live-data window's "Extended" page on an ECU the tables do not know, with a definition
// file that lists its ROM id and values poked where the file says they are.
#include "DashBoardForm.h"
#include "DerivedParamDialog.h"
#include "EcuConstData.h"
#include "GraphModel.h"

#include "ExtendedPage.h"
#include "Settings.h"
#include "UserDerived.h"
#include <qcustomplot.h>

#include "EmulatedLink.h"
#include "LoggerDefs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DashBoardExtended : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start({.Seed = 3u, .Identify = false}));
        Ecu->SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
        Ecu->Poke(0x020B87, {0x3F, 0x40, 0x00, 0x00}); // IAM 0.75
        Ecu->Poke(0x020B8B, {0x7C});                   // fine correction -1.00
        ASSERT_TRUE(IdentifyEcu(*Link));
        TLoggerDefsLoad load =
            LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
        ASSERT_TRUE(load.Defs);
        Defs = std::make_shared<TLoggerDefs>(std::move(*load.Defs));
    }
    void TearDown() override
    {
        Form.reset();
        Stop();
    }
    void Create()
    {
        TToolWindowHost host;
        host.Link = [this] { return Link.get(); };
        host.LoggingDirectory = [this] { return Dir.path(); };
        host.GraphBackgroundColour = [] { return QColor(Qt::black); };
        host.LoggerDefinitions = [this] { return Defs; };
        Form = std::unique_ptr<TfrmDashBoard>(new TfrmDashBoard(host));
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        Form->resize(760, 520);
        Form->show();
    }
    TExtendedPage::TRow* Row(const char* id)
    {
        for (TExtendedPage::TRow& r : Form->tabExtended->Rows())
            if (Form->Extended.Items()[size_t(r.Item)].Id == QLatin1String(id)) return &r;
        return nullptr;
    }

    std::shared_ptr<TLoggerDefs> Defs;
    std::unique_ptr<TfrmDashBoard> Form;
};

} // namespace

TEST_F(DashBoardExtended, ShowsTheFilesParametersForThisEcuInTheUnitsChosen)
{
    Create();
    ASSERT_TRUE(Form->tabExtended);
    const int page = Form->pgcPages->indexOf(Form->tabExtended);
    ASSERT_GE(page, 0);
    EXPECT_EQ(Form->pgcPages->tabText(page), "Extended");
    Form->pgcPages->setCurrentIndex(page);
    for (const char* id : {"E1", "E2", "P200"}) {
        ASSERT_TRUE(Row(id)) << id;
        Row(id)->Check->setChecked(true);
    }
    EXPECT_FALSE(Row("P8")) << "a built-in parameter is not offered twice";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row("E1")->CurEdit->text() == "0.75"; }, 5000))
        << Row("E1")->CurEdit->text().toStdString();
    EXPECT_EQ(Row("E2")->CurEdit->text(), "-1.00");
    EXPECT_EQ(Row("E2")->MinEdit->text(), "-1.00");
    EXPECT_EQ(Row("E1")->Units->text(), "multiplier");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Row("P200")->CurEdit->text().isEmpty(); }, 5000));

    // Its other conversion, as the right-click menu chooses it.
    Form->tabExtended->ChooseUnits(int(Row("E1") - Form->tabExtended->Rows().data()), 1);
    EXPECT_EQ(Row("E1")->Units->text(), "percent");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row("E1")->CurEdit->text() == "75"; }, 5000));
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS_DIR");
    if (!shots.isEmpty()) Form->grab().save(shots + QStringLiteral("/live-data-extended.png"));
}

TEST_F(DashBoardExtended, NoPageWithoutAFileOrForAnEcuItDoesNotList)
{
    Defs.reset();
    Create();
    EXPECT_FALSE(Form->tabExtended);
    Form.reset();

    TLoggerDefsLoad load =
        LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
    Defs = std::make_shared<TLoggerDefs>(std::move(*load.Defs));
    Ecu->SetRomId({0x11, 0x22, 0x33, 0x44, 0x55});
    ASSERT_TRUE(IdentifyEcu(*Link));
    Create();
    ASSERT_TRUE(Form->tabExtended) << "its standard and derived parameters are still there";
    EXPECT_FALSE(Row("E1"));
}

TEST_F(DashBoardExtended, AUsersDerivedParameterIsCheckedAsTypedKeptEditedAndRemoved)
{
    Create();
    ASSERT_TRUE(Form->tabExtended);
    TExtendedPage& page = *Form->tabExtended;
    page.btnAddDerived->click();
    auto* dialog = page.findChild<TDerivedParamDialog*>();
    ASSERT_TRUE(dialog);
    QPushButton* ok = dialog->Buttons->button(QDialogButtonBox::Ok);
    dialog->edtName->setText("Rev Load");
    dialog->edtUnits->setText("g/rev");
    QString absent; // a built-in parameter this ECU does not offer
    for (int p = 0; p < EcuParamCount && absent.isEmpty(); ++p)
        if (!Link->SupportedParams.test(size_t(p))) absent = EcuParamIdent(p);
    const QByteArray absentName = absent.toUtf8(),
                     absentText = (absent + " is not offered by this ECU").toUtf8();
    const struct {
        const char* Formula;
        const char* Error; // a part of it; nullptr: none
    } typed[] = {{"(P12*60)/", "Unexpected end"},
                 {"Q1 * 2", "\"Q1\""},
                 {absentName.constData(), absentText.constData()},
                 {"(P12*60)/epEngspd", nullptr}};
    for (const auto& t : typed) {
        dialog->edtFormula->setText(t.Formula);
        if (t.Error) {
            EXPECT_TRUE(dialog->lblError->text().contains(t.Error))
                << t.Formula << ": " << dialog->lblError->text().toStdString();
            EXPECT_FALSE(ok->isEnabled()) << t.Formula;
        } else {
            EXPECT_EQ(dialog->lblError->text(), "");
            EXPECT_TRUE(ok->isEnabled());
        }
    }
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS_DIR");
    if (!shots.isEmpty()) {
        dialog->edtFormula->setText("(P12*60)/epEngspd +");
        dialog->grab().save(shots + QStringLiteral("/derived-dialog.png"));
        dialog->edtFormula->setText("(P12*60)/epEngspd");
    }
    dialog->edtName->setText("IAM");
    EXPECT_EQ(dialog->lblError->text(), "A parameter of that name is offered already");
    dialog->edtName->setText("Rev Load");
    ok->click();

    ASSERT_TRUE(Row("Rev Load"));
    EXPECT_EQ(LoadUserDerived(TSettingsStore::Instance()),
              (std::vector<TUserDerived>{{"Rev Load", "g/rev", 2, "(P12*60)/epEngspd"}}));
    Row("Rev Load")->Check->setChecked(true);
    Row("E1")->Check->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Row("Rev Load")->CurEdit->text().isEmpty(); }, 5000));
    EXPECT_EQ(Row("Rev Load")->Units->text(), "g/rev");
    if (!shots.isEmpty()) {
        Form->pgcPages->setCurrentWidget(Form->tabExtended);
        Form->grab().save(shots + QStringLiteral("/live-data-derived.png"));
    }

    // Edited: the ticks stay; removed: gone from the page and the settings.
    TDerivedParamDialog* edit = page.OpenDerivedDialog(0);
    EXPECT_EQ(edit->edtFormula->text(), "(P12*60)/epEngspd");
    edit->spnDecimals->setValue(0);
    edit->Buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(Row("Rev Load"));
    EXPECT_TRUE(Row("Rev Load")->Check->isChecked());
    EXPECT_TRUE(Row("E1")->Check->isChecked());
    EXPECT_EQ(LoadUserDerived(TSettingsStore::Instance())[0].Decimals, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Row("Rev Load")->CurEdit->text().isEmpty(); }, 5000));
    EXPECT_FALSE(Row("Rev Load")->CurEdit->text().contains('.'));
    page.RemoveDerived(0);
    EXPECT_FALSE(Row("Rev Load"));
    EXPECT_TRUE(LoadUserDerived(TSettingsStore::Instance()).empty());
    EXPECT_TRUE(Row("E1")->Check->isChecked());
}

TEST_F(DashBoardExtended, GraphedAndRememberedForTheNextSessionWithThisFileAndEcu)
{
    Create();
    ASSERT_TRUE(Row("E1"));
    const int iam = Row("E1")->Item;
    const int code = ExtendedSourceBase + iam;
    const std::vector<int> menu = Form->Graphs.MenuCodes();
    const auto at = std::find(menu.begin(), menu.end(), code);
    ASSERT_NE(at, menu.end()) << "in the graph menu";
    const auto first = std::find_if(menu.begin(), menu.end(), TGraphModel::IsExtendedSource);
    ASSERT_NE(first, menu.begin());
    EXPECT_TRUE(TGraphModel::IsParamSource(*(first - 1))) << "after the built-in parameters";
    auto item = [&]() -> QAction* {
        for (QAction* a : Form->GraphMenuItems)
            if (a->data().toInt() == code) return a;
        return nullptr;
    };
    ASSERT_TRUE(item());
    EXPECT_EQ(item()->text(), "IAM*");
    Form->MenuPopup(0);
    EXPECT_FALSE(item()->isEnabled()) << "not ticked";
    Row("E1")->Check->setChecked(true);
    Form->tabExtended->ChooseUnits(int(Row("E1") - Form->tabExtended->Rows().data()), 1);
    Form->Graphs.Graphs[0] = TGraphSources();
    Form->MenuPopup(0);
    ASSERT_TRUE(item()->isEnabled());
    Form->GraphMenuItemClick(0, item());
    EXPECT_EQ(Form->GraphTitle(0), "IAM* (percent)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Series[0][0]->data()->size() >= 2; }, 5000));
    EXPECT_DOUBLE_EQ((Form->Series[0][0]->data()->constEnd() - 1)->value, 75.0);

    // Closed and opened again with the same file and ECU: ticked, in percent, graphed.
    Form.reset();
    Create();
    ASSERT_TRUE(Row("E1"));
    EXPECT_TRUE(Row("E1")->Check->isChecked());
    EXPECT_EQ(Row("E1")->Units->text(), "percent");
    EXPECT_EQ(Form->GraphTitle(0), "IAM* (percent)");
    // Unticked, its trace is freed.
    Row("E1")->Check->setChecked(false);
    EXPECT_EQ(Form->GraphTitle(0).contains("IAM"), false);
    Form.reset();

    // Another ECU of the file starts with nothing ticked.
    Ecu->SetRomId({0x43, 0x04, 0x59, 0x40, 0x06});
    ASSERT_TRUE(IdentifyEcu(*Link));
    Create();
    ASSERT_TRUE(Row("E1"));
    EXPECT_FALSE(Row("E1")->Check->isChecked());
}
