/*
 * Builds a top-level table window from a setup of texts and callbacks, and lets callers fill it
 * later through a plain QWidget pointer. Opening looks first for a visible window of the same name
 * under the owner and raises it; otherwise a new one is created, shown and centred over the
 * owner's window. Rows arrive separately, and clicks and activations go back to the caller as row
 * numbers. The window deletes itself on closing, so a kept pointer dies with it.
 */
#include "pack/list_dialog.h"

#include "pack/window_host.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace vexmoor::pack {

namespace {

QString FromUtf8(const std::string &text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

class ListDialog final : public QDialog {
public:
  ListDialog(QWidget *parent, ListDialogSetup setup)
      : QDialog(parent, Qt::Window), m_setup(std::move(setup)) {
    setObjectName(FromUtf8(m_setup.name));
    setWindowTitle(FromUtf8(m_setup.caption));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_empty = new QLabel(FromUtf8(m_setup.emptyText), this);
    m_empty->setObjectName(QStringLiteral("ListDialogEmpty"));
    m_empty->setWordWrap(true);
    m_table = new QTableWidget(0, int(m_setup.columns.size()), this);
    m_table->setObjectName(QStringLiteral("ListDialogTable"));
    QStringList headers;
    for (const std::string &column : m_setup.columns)
      headers << FromUtf8(column);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    connect(m_table, &QTableWidget::cellActivated, this, [this](int row, int) {
      if (m_setup.activated)
        m_setup.activated(row);
    });
    layout->addWidget(m_empty);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (std::size_t i = 0; i < m_setup.buttons.size(); ++i) {
      auto *button = new QPushButton(FromUtf8(m_setup.buttons[i]), this);
      button->setObjectName(QStringLiteral("ListDialogButton%1").arg(i + 1));
      // Enter on a row activates that row; an auto-default button in a QDialog could be pressed by
      // the same key.
      button->setAutoDefault(false);
      // The index is captured by value, as the loop variable is gone when a click comes. The first
      // button is named ListDialogButton1 but reports 0.
      connect(button, &QPushButton::clicked, this, [this, i] {
        if (m_setup.clicked)
          m_setup.clicked(int(i), SelectedRow());
      });
      buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    resize(760, 360);
    ShowEmpty();
  }

  void SetRows(const std::vector<std::vector<std::string>> &rows,
               const std::vector<std::string> &tooltips) {
    // Read before the row count changes, since shrinking the table drops a selection beyond the
    // new end. Only the position is kept: with row 4 selected, ten new rows select row 4 again,
    // three select row 0.
    const int selected = SelectedRow();
    m_table->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size() && c < m_setup.columns.size(); ++c) {
        auto *item = new QTableWidgetItem(FromUtf8(rows[r][c]));
        if (r < tooltips.size())
          item->setToolTip(FromUtf8(tooltips[r]));
        // Figures line up on the right.
        if (c > 0 && !rows[r][c].empty() &&
            (rows[r][c].front() == '+' || rows[r][c].front() == '-' ||
             (rows[r][c].front() >= '0' && rows[r][c].front() <= '9')))
          item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(int(r), int(c), item);
      }
    }
    m_table->resizeColumnsToContents();
    if (selected >= 0 && selected < int(rows.size()))
      m_table->selectRow(selected);
    else if (!rows.empty())
      m_table->selectRow(0);
    ShowEmpty();
  }

private:
  int SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
  }
  void ShowEmpty() {
    const bool empty = m_table->rowCount() == 0;
    m_empty->setVisible(empty && !m_setup.emptyText.empty());
  }

  ListDialogSetup m_setup;
  QLabel *m_empty = nullptr;
  QTableWidget *m_table = nullptr;
};

void PlaceOver(QWidget *window, const QWidget *owner) {
  QRect place = window->frameGeometry();
  place.moveCenter(owner->frameGeometry().center());
  if (const QScreen *screen = owner->screen()) {
    const QRect free = screen->availableGeometry();
    // With a free area from 0 to 1919 and a window 760 wide, a left edge of 1500 becomes 1159. The
    // outer max wins, so a window wider than the area starts at its left edge.
    place.moveLeft(std::max(free.left(), std::min(place.left(), free.right() - place.width())));
    place.moveTop(std::max(free.top(), std::min(place.top(), free.bottom() - place.height())));
  }
  window->move(place.topLeft());
}

} // namespace

QWidget *OpenListDialog(const WindowHost *owner, ListDialogSetup setup) {
  QWidget *parent = owner != nullptr ? owner->widget() : nullptr;
  const QString name = FromUtf8(setup.name);
  // A closed window may stay a hidden child until its deferred deletion, hence the visibility
  // test. Raising keeps the open window's own setup and drops the new one. Without a parent no
  // search is made.
  if (parent != nullptr)
    for (auto *window : parent->findChildren<ListDialog *>(name, Qt::FindDirectChildrenOnly))
      if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return window;
      }
  auto *window = new ListDialog(parent, std::move(setup));
  // Shown before it is placed, because frameGeometry includes a window frame only once the window
  // has one.
  window->show();
  if (parent != nullptr)
    PlaceOver(window, parent->window());
  return window;
}

void SetListDialogRows(QWidget *dialog, const std::vector<std::vector<std::string>> &rows,
                       const std::vector<std::string> &tooltips) {
  if (auto *list = dynamic_cast<ListDialog *>(dialog))
    list->SetRows(rows, tooltips);
}

} // namespace vexmoor::pack
