#pragma once

// "Math Channels": the user's channels in the order they are worked out (a channel may use
// those above it), each with whether this log has the columns it needs; add, edit, remove.

#include "LogMath.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

class TfrmMathChannels : public QDialog {
    Q_OBJECT
  public:
    // notes: per channel, empty when it is shown for this log, else why not. logColumns:
    // the log's own captions.
    TfrmMathChannels(std::vector<TMathChannel> channels, const QStringList& notes,
                     const QStringList& logColumns, QWidget* parent = nullptr);

    const std::vector<TMathChannel>& Channels() const { return FChannels; }
    void Remove(int index);
    // Opens the channel form: a new channel when index is -1.
    void Edit(int index);

    QListWidget* lstChannels;
    QPushButton *btnAdd, *btnEdit, *btnRemove;

  private:
    void FillList();

    std::vector<TMathChannel> FChannels;
    QStringList FNotes;
    QStringList FLogColumns;
};
