#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The rows the server keeps, as the stores hand them to the routes.
// JsonRecords turns them into the JSON that clients decode.

struct UserRecord
{
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> gender;
    std::optional<QString> birthDate; // "yyyy-MM-dd"
    std::optional<QString> rpmUserId;
};

struct AvatarRecord
{
    qint64 id = 0;
    QString userId;
    QString rpmAvatarId;
    QString gender; // "male", "female", "universal"
    bool isActive = false;
    std::optional<QString> name;
    QString createdAt;
    QString updatedAt;
};

struct RelationshipRecord
{
    double closeness = 0;
    double trust = 0;
    double interactionScore = 0;
    QString stage = QStringLiteral("stranger");
    std::optional<QString> lastConflictAt;
    bool inConflict = false;
};

struct AvatarSettingsRecord
{
    qint64 avatarId = 0;
    bool usePersonaProfile = true;
    bool useDynamicTone = true;
    bool useRelationships = true;
    bool useMemory = true;
    bool useTopicBlocking = true;
    bool useAutoEvaluation = true;
};

// The persona fields shared by profiles, shared profiles (templates) and
// the profile-writing request.
struct PersonaFields
{
    QString archetype;
    std::optional<QString> presetKey;
    QStringList coreTraits;
    QStringList interests;
    std::optional<QString> background;
    QString msgLength = QStringLiteral("medium");
    QString initiative = QStringLiteral("medium");
    QString selfDisclosure = QStringLiteral("sometimes");
    QString addressingStyle = QStringLiteral("you");
    QStringList topicBlocked;
    double toneFriendliness = 0.5;
    double toneWarmth = 0.5;
    double toneEnergy = 0.5;
    double toneHumorLevel = 0.5;
    double toneEmojiFreq = 0.5;
};

struct PersonaProfileRecord
{
    QString id;
    qint64 avatarId = 0;
    bool isCustom = false;
    std::optional<QString> templateId;
    PersonaFields persona;
    QString createdAt;
    QString updatedAt;
};

struct PersonaTemplateRecord
{
    QString id;
    PersonaFields persona;
    QString createdAt;
    QString updatedAt;
};

struct TopicRecord
{
    QString id;
    QString name;
    QString userId;
    std::optional<QString> folderId;
    QString createdAt;
};

struct MessageRecord
{
    qint64 id = 0;
    QString topicId;
    QString sender; // "user" or "model"
    QString message;
    std::optional<qint64> parentId;
    QString createdAt;
};

// An avatar of the avatar-service stand-in (its files live in the data folder).
struct ServiceAvatarRecord
{
    QString id;
    std::optional<QString> rpmUserId;
    QString body; // "feminine" or "masculine"
    QString createdAt;
    QString updatedAt;
};
