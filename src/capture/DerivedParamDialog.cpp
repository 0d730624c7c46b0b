#include "DerivedParamDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TDerivedParamDialog::TDerivedParamDialog(const TExtendedSet& set, int editing, QWidget* parent)
    : QDialog(parent), FSet(set), FEditing(editing)
{
    setWindowTitle(editing < 0 ? QStringLiteral("Add Derived Parameter")
                               : QStringLiteral("Edit Derived Parameter"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtUnits = new QLineEdit(this);
    spnDecimals = new QSpinBox(this);
    spnDecimals->setRange(0, MaxUserDerivedDecimals);
    spnDecimals->setValue(2);
    edtFormula = new QLineEdit(this);
    edtFormula->setMinimumWidth(320);
    edtFormula->setPlaceholderText(QStringLiteral("(P12*60)/epEngspd"));
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Units:"), edtUnits);
    form->addRow(QStringLiteral("Decimals:"), spnDecimals);
    form->addRow(QStringLiteral("Formula:"), edtFormula);
    lblError = new QLabel(this);
    lblError->setStyleSheet(QStringLiteral("color: #c00000"));
    lblError->setWordWrap(true);
    form->addRow(QString(), lblError);
    auto* hint = new QLabel(
        QStringLiteral(
            "Use parameter identifiers (epEngspd, epMafGS) and the definition file's ids "
            "(P8, E12, or [P7:psi] for a dependency in chosen units); + - * / ^ % "
            "( ), comparisons, if(c, a, b), abs, min, max, sqrt, exp, log."),
        this);
    hint->setWordWrap(true);
    form->addRow(QString(), hint);
    layout->addLayout(form);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (editing >= 0 && size_t(editing) < set.UserDerived().size()) {
        const TUserDerived& d = set.UserDerived()[size_t(editing)];
        edtName->setText(d.Name);
        edtUnits->setText(d.Units);
        spnDecimals->setValue(d.Decimals);
        edtFormula->setText(d.Expr);
    }
    for (QLineEdit* e : {edtName, edtUnits, edtFormula})
        connect(e, &QLineEdit::textChanged, this, [this] { Check(); });
    Check();
}

TUserDerived TDerivedParamDialog::Value() const
{
    return {edtName->text().trimmed(), edtUnits->text().trimmed(), spnDecimals->value(),
            edtFormula->text().trimmed()};
}

QString TDerivedParamDialog::Problem() const
{
    const TUserDerived d = Value();
    // The formula first: the error shows under its box.
    QString error = FSet.CheckUserFormula(d.Expr);
    if (!error.isEmpty()) return error;
    error = UserDerivedTextError(QStringLiteral("name"), d.Name, true);
    if (!error.isEmpty()) return error;
    error = UserDerivedTextError(QStringLiteral("units"), d.Units, false);
    if (!error.isEmpty()) return error;
    const int same = FSet.Find(d.Name);
    const bool self = same >= 0 && FSet.Items()[size_t(same)].User == FEditing && FEditing >= 0;
    if (same >= 0 && !self) return QStringLiteral("A parameter of that name is offered already");
    const std::vector<TUserDerived>& user = FSet.UserDerived();
    for (size_t k = 0; k < user.size(); ++k)
        if (int(k) != FEditing && user[k].Name.compare(d.Name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A derived parameter of that name exists already");
    if (FEditing < 0 && int(user.size()) >= MaxUserDerived)
        return QStringLiteral("There are %1 derived parameters already").arg(MaxUserDerived);
    return QString();
}

void TDerivedParamDialog::Check()
{
    const QString problem = Problem();
    lblError->setText(problem);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
