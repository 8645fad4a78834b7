#pragma once

// The modal box behind MessageBox, with Qt texts.

#include <QString>
#include <QStringList>

class QWidget;

namespace vexmoor::pack {

/// The modal box behind MessageBox, with Qt texts; 0 when closed without a button.
int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, int icon,
                   const QStringList &buttons);

} // namespace vexmoor::pack
