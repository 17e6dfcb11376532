/*
 * Serialises an avatar's shared-profile choice as compact JSON with one key.
 */
#include "TemplateSelectionRequest.h"

#include "platform/RecordJson.h"

QByteArray TemplateSelectionRequest::encode() const
{
    return RecordJson::compact(QJsonObject{{QStringLiteral("template_id"), template_id}});
}
