/*
 * Sets up the "Animations" view window with its 600 x 400 minimum size.
 */
#include "AnimationsWindow.h"

AnimationsWindow::AnimationsWindow(QQmlEngine *engine)
    : ViewWindow(engine, QStringLiteral("Animations"))
{
    setMinimumSize(QSize(600, 400));
}
