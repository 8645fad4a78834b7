#pragma once

#include "pack/widget_support.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

namespace vexmoor::pack {

class ReportList;

/// The table model over ReportList's cells. Its row count is the one last
/// published (Redraw, DeleteRow), so rows appended in between stay invisible
/// to the view until the next Redraw; reads are clamped to the real rows.
class ReportModel final : public QAbstractTableModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ReportModel)

public:
  ReportModel(ReportList &list, QObject *parent);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void PublishColumns();
  // `change` alters the list's view order between Qt's begin and end calls.
  void Reset(const std::function<void()> &change);
  void Insert(int first, int last, const std::function<void()> &change);
  void Remove(int place, const std::function<void()> &change);
  void Relayout(const std::function<void()> &change);
  void Changed(int firstPlace, int lastPlace);

private:
  ReportList &m_list;
  int m_columns = 0;
};

/// The report list's view: no grid by default, rows selected by left and
/// right presses on rows only (several with Ctrl or Shift).
class ReportView final : public QTableView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ReportView)

public:
  ReportView(ReportList &list, QWidget *parent);
  ~ReportView() override;
  MouseRouter router;
  ReportModel *reportModel() const { return m_model; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool event(QEvent *event) override;

private:
  void PressAt(QMouseEvent *event);
  bool IsAmongSeveral(int row) const;
  ReportList &m_list;
  ReportModel *m_model;
};

} // namespace vexmoor::pack
