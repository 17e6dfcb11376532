/*
 * Holds the lighting, shadow and material parameters of one quality mode as a gadget whose
 * properties read and write the fields directly, and compares two sets field by field.
 */
#pragma once

#include <QObject>
#include <QString>

// The rendering parameters of one RenderQualityMode; the stage fills in the
// values of each mode.
struct RenderQualitySettings
{
    // The MEMBER properties expose each field to the meta-object system for reading and writing,
    // with no change signal.
    Q_GADGET
    Q_PROPERTY(QString lightingModel MEMBER lightingModel)
    Q_PROPERTY(QString antialiasingMode MEMBER antialiasingMode)
    Q_PROPERTY(bool shadowsEnabled MEMBER shadowsEnabled)
    Q_PROPERTY(QString shadowMode MEMBER shadowMode)
    Q_PROPERTY(qint64 shadowSampleCount MEMBER shadowSampleCount)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
    Q_PROPERTY(double shadowAlpha MEMBER shadowAlpha)
    Q_PROPERTY(double keyLightIntensity MEMBER keyLightIntensity)
    Q_PROPERTY(double fillLightIntensity MEMBER fillLightIntensity)
    Q_PROPERTY(double rimLightIntensity MEMBER rimLightIntensity)
    Q_PROPERTY(double ambientLightIntensity MEMBER ambientLightIntensity)
    Q_PROPERTY(bool enableRimLight MEMBER enableRimLight)
    Q_PROPERTY(double roughness MEMBER roughness)
    Q_PROPERTY(double metalness MEMBER metalness)

public:
    QString lightingModel;    // "physicallyBased", "blinn", ...
    QString antialiasingMode; // "none", "multisampling2X", "multisampling4X", ...
    // Every field starts at false, zero or empty until the values of a mode are set.
    bool shadowsEnabled = false;
    QString shadowMode; // "deferred", ...
    qint64 shadowSampleCount = 0;
    double shadowRadius = 0;
    double shadowAlpha = 0;
    double keyLightIntensity = 0;
    double fillLightIntensity = 0;
    double rimLightIntensity = 0;
    double ambientLightIntensity = 0;
    bool enableRimLight = false;
    double roughness = 0;
    double metalness = 0;

    // Defaulted: compares each field, so a difference in any one parameter makes two settings
    // unequal.
    bool operator==(const RenderQualitySettings &) const = default;
};
