#pragma once

#include <QByteArray>
#include <QString>

// The body that puts an avatar on a preset (PUT "/persona/{avatar id}").
struct PersonaPresetUpdateRequest
{
    bool is_custom = false;
    QString preset_key;

    QByteArray encode() const;
};
