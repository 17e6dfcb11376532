#pragma once

#include "ui/ViewWindow.h"

// The resizable "Animations" window: titled, closable, minimisable, at
// least 600 x 400. Closing only hides it; willClose() comes first.
class AnimationsWindow : public ViewWindow
{
    Q_OBJECT

public:
    explicit AnimationsWindow(QQmlEngine *engine);
};
