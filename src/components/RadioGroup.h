#pragma once

// A captioned group of radio buttons with an item index, as the windows' choices are.

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

class TRadioGroup : public QWidget {
    Q_OBJECT
  public:
    TRadioGroup(const QString& caption, const QStringList& items, int index,
                QWidget* parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int index); // no signal
    QStringList Items() const { return FItems; }
    QAbstractButton* Button(int index) const;

  signals:
    void Clicked(int index);

  private:
    QStringList FItems;
    QButtonGroup* FGroup;
};
