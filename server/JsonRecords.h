#pragma once

#include "Records.h"
#include "TokenService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

class JsonBody;

// Every JSON shape the server sends, and the persona fields it reads, in one
// place. Keys are exactly those the application decodes; optional members
// without a value are left out.
namespace JsonRecords {
// Sign-in and users
QJsonObject user(const UserRecord &user);
QJsonObject tokenPair(const IssuedTokens &tokens);

// Avatars
QJsonObject avatar(const AvatarRecord &avatar);
QJsonObject relationship(const RelationshipRecord &relationship);
QJsonObject personaSummary(const PersonaProfileRecord &profile);
QJsonObject overviewEntry(const AvatarRecord &avatar, const std::optional<PersonaProfileRecord> &profile,
                          const std::optional<RelationshipRecord> &relationship);
QJsonObject avatarSettings(const AvatarSettingsRecord &settings);

// Avatar service
QJsonObject serviceAvatarMetadata(const ServiceAvatarRecord &avatar);

// Chat
QJsonObject topic(const TopicRecord &topic);
QJsonObject topicsPage(const QList<TopicRecord> &topics, qint64 total, qint64 limit, qint64 offset);
QJsonObject message(const MessageRecord &message);
QJsonObject messagesPage(const QList<MessageRecord> &messages, qint64 page, qint64 pageSize, qint64 total);
// One streamed chunk: `content` is the whole reply so far.
QJsonObject replyChunk(const QString &content, const QString &topicId, const QString &emotionHint, bool complete);
QJsonObject errorFrame(const QString &error, int code, const std::optional<QString> &roomId);

// Persona
QJsonObject personaProfile(const PersonaProfileRecord &profile);
QJsonObject personaTemplateDetail(const PersonaTemplateRecord &record);
QJsonObject personaTemplateSummary(const PersonaTemplateRecord &record);
// The stored form of the persona fields (the wire keys).
QJsonObject personaFields(const PersonaFields &fields);
PersonaFields personaFieldsFromStored(const QJsonObject &object);

// The body of a profile or shared-profile write (PersonaProfileUpdateRequest).
struct PersonaUpdate
{
    PersonaFields fields;
    std::optional<bool> isCustom;
    std::optional<QString> templateId;
};
PersonaUpdate personaUpdate(const JsonBody &body);

// Update feed
QJsonObject appcast(const QString &version, const QString &pageUrl, const QString &publishedAt);
} // namespace JsonRecords
