#include "MathChannelsForm.h"

#include "MathChannelForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMathChannels::TfrmMathChannels(std::vector<TMathChannel> channels, const QStringList& notes,
                                   const QStringList& logColumns, QWidget* parent)
    : QDialog(parent), FChannels(std::move(channels)), FNotes(notes), FLogColumns(logColumns)
{
    setWindowTitle(QStringLiteral("Math Channels"));
    resize(640, 320);
    auto* page = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    page->addLayout(row, 1);
    lstChannels = new QListWidget(this);
    // A long formula or reason wraps onto further lines rather than running off the side.
    lstChannels->setWordWrap(true);
    lstChannels->setTextElideMode(Qt::ElideNone);
    lstChannels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstChannels->setResizeMode(QListView::Adjust);
    row->addWidget(lstChannels, 1);
    auto* buttons = new QVBoxLayout;
    row->addLayout(buttons);
    btnAdd = new QPushButton(QStringLiteral("Add..."), this);
    btnEdit = new QPushButton(QStringLiteral("Edit..."), this);
    btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    for (QPushButton* b : {btnAdd, btnEdit, btnRemove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    page->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnAdd, &QPushButton::clicked, this, [this] { Edit(-1); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { Edit(lstChannels->currentRow()); });
    connect(lstChannels, &QListWidget::itemDoubleClicked, this,
            [this] { Edit(lstChannels->currentRow()); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { Remove(lstChannels->currentRow()); });
    FillList();
}

void TfrmMathChannels::FillList()
{
    const int current = lstChannels->currentRow();
    lstChannels->clear();
    for (size_t i = 0; i < FChannels.size(); ++i) {
        const TMathChannel& c = FChannels[i];
        QString text = c.Caption() + QStringLiteral(" = ") + c.Expression;
        const QString note = int(i) < FNotes.size() ? FNotes[int(i)] : QString();
        if (!note.isEmpty())
            text += QStringLiteral("   (not offered for this log: ") + note + QLatin1Char(')');
        lstChannels->addItem(text);
    }
    lstChannels->setCurrentRow(std::min(current, int(FChannels.size()) - 1));
    btnEdit->setEnabled(!FChannels.empty());
    btnRemove->setEnabled(!FChannels.empty());
}

void TfrmMathChannels::Remove(int index)
{
    if (index < 0 || index >= int(FChannels.size())) return;
    FChannels.erase(FChannels.begin() + index);
    if (index < FNotes.size()) FNotes.removeAt(index);
    FillList();
}

void TfrmMathChannels::Edit(int index)
{
    if (index >= int(FChannels.size())) return;
    // A channel may name the log's columns and the channels above it; its caption is none
    // of the others'.
    const int above = index < 0 ? int(FChannels.size()) : index;
    QStringList columns = FLogColumns, taken = FLogColumns;
    for (int i = 0; i < int(FChannels.size()); ++i) {
        if (i < above) columns << FChannels[size_t(i)].Caption();
        if (i != index) taken << FChannels[size_t(i)].Caption();
    }
    TfrmMathChannel form(columns, taken, this);
    if (index >= 0) form.SetChannel(FChannels[size_t(index)]);
    if (form.exec() != QDialog::Accepted) return;
    if (index < 0) {
        FChannels.push_back(form.Channel());
        FNotes << QString();
    } else {
        FChannels[size_t(index)] = form.Channel();
        if (index < FNotes.size()) FNotes[index].clear(); // worked out again on OK
    }
    FillList();
}
