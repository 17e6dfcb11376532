#pragma once

#include "BodyType.h"
#include "Gender.h"
#include "Language.h"
#include "RenderQualityMode.h"
#include "SpeechRate.h"

#include <QObject>
#include <QString>

#include <optional>

// The settings record of AvatarCreatorSettings: the creator page's
// parameters and the desktop and voice settings. Default-constructed, it is
// the default configuration.
struct AvatarCreatorConfig
{
    Q_GADGET
    Q_PROPERTY(QString subdomain MEMBER subdomain)
    Q_PROPERTY(bool clearCache MEMBER clearCache)
    Q_PROPERTY(bool quickStart MEMBER quickStart)
    Q_PROPERTY(Gender gender MEMBER gender)
    Q_PROPERTY(BodyType bodyType MEMBER bodyType)
    Q_PROPERTY(Language language MEMBER language)
    Q_PROPERTY(QString editingAvatarId READ editingAvatarIdText)
    Q_PROPERTY(double maxAvatarHeight MEMBER maxAvatarHeight)
    Q_PROPERTY(qint64 minFrames MEMBER minFrames)
    Q_PROPERTY(bool dynamicFrameRate MEMBER dynamicFrameRate)
    Q_PROPERTY(RenderQualityMode renderQuality MEMBER renderQuality)
    Q_PROPERTY(float speechRate MEMBER speechRate)

public:
    QString subdomain = QStringLiteral("murrowvane");
    bool clearCache = false;
    bool quickStart = false;
    Gender gender = Gender::NONE;
    BodyType bodyType = BodyType::FULLBODY;
    QString loginToken; // a secret: not a property
    Language language = Language::DEFAULT;
    std::optional<QString> editingAvatarId;
    double maxAvatarHeight = 300; // points
    qint64 minFrames = 20;        // frames per second
    bool dynamicFrameRate = true; // 120 fps during animations
    RenderQualityMode renderQuality = RenderQualityMode::balanced;
    float speechRate = SpeechRate::defaultRate;

    QString editingAvatarIdText() const { return editingAvatarId.value_or(QString()); }

    bool operator==(const AvatarCreatorConfig &other) const;
};
