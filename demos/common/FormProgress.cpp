#include "demos/common/FormProgress.h"

#include <QProgressBar>

#include "demos/common/DemoFonts.h"

TForm2::TForm2(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Progress"));
    setFont(DemoFont(8, true));
    setFixedSize(410, 33);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 8, 394, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

void TForm2::ShowOverOwner()
{
    ProgressBar1->setValue(0);
    // The owner is disabled while it reads and that disables this child window too;
    // a window may be enabled on its own, so the bar keeps its normal colours.
    setEnabled(true);
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
}
