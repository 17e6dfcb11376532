#pragma once

#include <QByteArray>
#include <QString>

// The body that binds an avatar to a shared profile (PUT
// "/persona/{avatar id}").
struct TemplateSelectionRequest
{
    QString template_id;

    QByteArray encode() const;
};
