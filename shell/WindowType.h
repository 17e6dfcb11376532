#pragma once

#include <QString>

// The windows whose closing the application delegate reports to the
// coordinator. "Avatars" and "Create Your Avatar" are both `avatars`.
enum class WindowType { welcome, login, settings, avatars };

QString windowTypeName(WindowType type);
