#include "MathChannelForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmMathChannel::TfrmMathChannel(const QStringList& columns, const QStringList& taken,
                                 QWidget* parent)
    : QDialog(parent), FTaken(taken)
{
    FColumns.ParamNames = columns;
    setWindowTitle(QStringLiteral("Add Math Channel"));
    auto* page = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    page->addLayout(left, 3);
    auto* form = new QFormLayout;
    left->addLayout(form);
    edtName = new QLineEdit(this);
    edtUnits = new QLineEdit(this);
    spnDecimals = new QSpinBox(this);
    spnDecimals->setRange(0, TMathChannel::MaxDecimals);
    spnDecimals->setValue(2);
    edtExpression = new QLineEdit(this);
    edtExpression->setMaxLength(TMathChannel::MaxExpressionLength);
    edtExpression->setPlaceholderText(QStringLiteral("[Boost (psi)] * 0.0689476"));
    edtExpression->setMinimumWidth(360);
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Units:"), edtUnits);
    form->addRow(QStringLiteral("Decimals:"), spnDecimals);
    form->addRow(QStringLiteral("Expression:"), edtExpression);
    lblError = new QLabel(this);
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #c00000;"));
    form->addRow(QString(), lblError);
    auto* help = new QLabel(
        QStringLiteral("Columns in brackets: [Engine Speed (rpm)], or [Engine Speed] when only "
                       "one column has that name. An earlier row: [Boost][-1]. A time before: "
                       "[Boost]@-0.5s or [Boost]@-500ms. [Time] is the row's time in ms."),
        this);
    help->setWordWrap(true);
    left->addWidget(help);
    left->addStretch(1);
    btnsOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    left->addWidget(btnsOkCancel);
    connect(btnsOkCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnsOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    page->addLayout(right, 2);
    right->addWidget(new QLabel(QStringLiteral("Columns (double-click to insert):"), this));
    lstColumns = new QListWidget(this);
    lstColumns->addItems(columns);
    right->addWidget(lstColumns);
    connect(lstColumns, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        edtExpression->insert(QLatin1Char('[') + item->text() + QLatin1Char(']'));
        edtExpression->setFocus();
    });

    for (QLineEdit* e : {edtName, edtUnits, edtExpression})
        connect(e, &QLineEdit::textChanged, this, [this] { Check(); });
    connect(spnDecimals, &QSpinBox::valueChanged, this, [this] { Check(); });
    Check();
}

void TfrmMathChannel::SetChannel(const TMathChannel& channel)
{
    setWindowTitle(QStringLiteral("Edit Math Channel"));
    edtName->setText(channel.Name);
    edtUnits->setText(channel.Units);
    spnDecimals->setValue(channel.Decimals);
    edtExpression->setText(channel.Expression);
    Check();
}

TMathChannel TfrmMathChannel::Channel() const
{
    return {edtName->text().trimmed(), edtUnits->text().trimmed(), spnDecimals->value(),
            edtExpression->text().trimmed()};
}

QString TfrmMathChannel::Problem() const
{
    const TMathChannel c = Channel();
    if (c.Name.isEmpty() && c.Expression.isEmpty())
        return QStringLiteral("Type a name and an expression.");
    if (const QString why = c.FieldsError(); !why.isEmpty()) return why;
    for (const QString& t : FTaken)
        if (t.trimmed().compare(c.Caption(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("There is a column \"%1\" already.").arg(t);
    if (c.Expression.isEmpty()) return QStringLiteral("Type an expression.");
    TLogFormula formula;
    if (!formula.Compile(c.Expression, FColumns)) {
        QString why = formula.Error();
        if (!why.isEmpty()) why[0] = why[0].toUpper(); // "Needs the column ..."
        return why;
    }
    return QString();
}

void TfrmMathChannel::Check()
{
    const QString problem = Problem();
    lblError->setText(problem);
    btnsOkCancel->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
