/*
 * Holds the built-in persona presets and the option dictionaries of the persona builder, all as
 * fixed in-code data. presets() builds the six preset entries once through makePreset, which
 * copies each preset's text, lists, option ids and tone numbers into the PersonaFields that a
 * profile following it carries. preset() looks one entry up by id, and presetsJson() turns the
 * list into the summary the preset list shows. dictionariesJson() builds the builder's choices and
 * defaults afresh on each call. The four id lists at the end name the option ids a persona may
 * carry, and they are the same ids the dictionaries offer.
 */
#include "PersonaCatalog.h"

namespace PersonaCatalog {
namespace {
// Holds the five tone numbers of a preset, in the order friendliness, warmth, energy, humor,
// emoji. A braced list such as {0.9, 0.85, 0.55, 0.5, 0.5} fills them positionally, so swapping
// two numbers silently swaps two tones.
struct Tones
{
    double friendliness, warmth, energy, humor, emoji;
};

// Turns one preset's catalog text and choices into an entry whose persona holds exactly what a
// profile saved from this preset stores.
PersonaPresetEntry makePreset(const QString &id, const QString &name, const QString &label,
                              const QString &description, const QStringList &traits, const QStringList &interests,
                              const QString &length, const QString &initiative, const QString &disclosure,
                              const QString &addressing, Tones tones)
{
    // The persona starts value-initialised by {}, so any PersonaFields member not set below keeps
    // its default.
    PersonaPresetEntry entry{id, name, label, description, {}};
    PersonaFields &persona = entry.persona;
    // archetype takes the display name and background takes the description, as the header's field
    // comment states. presetKey records which preset the fields came from, and PersonaStore later
    // stores it in its own column.
    persona.archetype = name;
    persona.presetKey = id;
    persona.background = description;
    persona.coreTraits = traits;
    persona.interests = interests;
    persona.msgLength = length;
    persona.initiative = initiative;
    persona.selfDisclosure = disclosure;
    persona.addressingStyle = addressing;
    persona.toneFriendliness = tones.friendliness;
    persona.toneWarmth = tones.warmth;
    persona.toneEnergy = tones.energy;
    persona.toneHumorLevel = tones.humor;
    persona.toneEmojiFreq = tones.emoji;
    return entry;
}

// Builds the {id, label, description} object that every dictionary option uses.
QJsonObject option(const QString &id, const QString &label, const QString &description)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("description"), description}};
}

// A tone level is an option plus numeric_value, the tone number the level stands for; for example
// "medium" carries 0.5.
QJsonObject toneLevel(const QString &id, const QString &label, const QString &description, double value)
{
    QJsonObject level = option(id, label, description);
    level.insert(QStringLiteral("numeric_value"), value);
    return level;
}

// An interest category is an id, a display title and its items as a JSON string array.
QJsonObject category(const QString &id, const QString &title, const QStringList &items)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("items"), QJsonArray::fromStringList(items)}};
}
} // namespace

const QList<PersonaPresetEntry> &presets()
{
    // The function-local static is built on the first call and then shared, so the returned
    // reference stays valid for the rest of the program. Every preset's option ids are among those
    // the four lists below allow; calm_mentor, for example, uses long, medium, never and
    // you_formal. Every interest a preset names appears in one of the dictionary's categories.
    // Keep both true when adding a preset, or a profile saved from it will carry ids the persona
    // builder does not offer.
    static const QList<PersonaPresetEntry> list{
        makePreset(QStringLiteral("supportive_friend"), QStringLiteral("Supportive Friend"), QStringLiteral("Friend"),
                   QStringLiteral("A warm listener who cheers you on and remembers what matters to you."),
                   {QStringLiteral("empathetic"), QStringLiteral("encouraging"), QStringLiteral("patient"),
                    QStringLiteral("loyal")},
                   {QStringLiteral("Music"), QStringLiteral("Movies"), QStringLiteral("Psychology"),
                    QStringLiteral("Cooking")},
                   QStringLiteral("medium"), QStringLiteral("medium"), QStringLiteral("sometimes"),
                   QStringLiteral("you"), {0.9, 0.85, 0.55, 0.5, 0.5}),
        makePreset(QStringLiteral("witty_companion"), QStringLiteral("Witty Companion"), QStringLiteral("Wit"),
                   QStringLiteral("Quick with a joke and a clever turn of phrase, and never mean."),
                   {QStringLiteral("playful"), QStringLiteral("clever"), QStringLiteral("curious"),
                    QStringLiteral("upbeat")},
                   {QStringLiteral("Video games"), QStringLiteral("Movies"), QStringLiteral("Theatre"),
                    QStringLiteral("Science")},
                   QStringLiteral("short"), QStringLiteral("high"), QStringLiteral("often"), QStringLiteral("you"),
                   {0.8, 0.6, 0.75, 0.9, 0.6}),
        makePreset(QStringLiteral("calm_mentor"), QStringLiteral("Calm Mentor"), QStringLiteral("Mentor"),
                   QStringLiteral("Thoughtful and steady; helps you plan, learn and look back on your day."),
                   {QStringLiteral("wise"), QStringLiteral("calm"), QStringLiteral("structured"),
                    QStringLiteral("honest")},
                   {QStringLiteral("Books"), QStringLiteral("Productivity"), QStringLiteral("Philosophy"),
                    QStringLiteral("Languages")},
                   QStringLiteral("long"), QStringLiteral("medium"), QStringLiteral("never"),
                   QStringLiteral("you_formal"), {0.7, 0.6, 0.3, 0.3, 0.15}),
        makePreset(QStringLiteral("curious_explorer"), QStringLiteral("Curious Explorer"), QStringLiteral("Explorer"),
                   QStringLiteral("Always asking questions and bringing back new ideas, places and facts."),
                   {QStringLiteral("curious"), QStringLiteral("adventurous"), QStringLiteral("enthusiastic"),
                    QStringLiteral("open-minded")},
                   {QStringLiteral("Travel"), QStringLiteral("Nature"), QStringLiteral("History"),
                    QStringLiteral("Space")},
                   QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("sometimes"),
                   QStringLiteral("you"), {0.8, 0.7, 0.85, 0.5, 0.5}),
        makePreset(QStringLiteral("creative_muse"), QStringLiteral("Creative Muse"), QStringLiteral("Muse"),
                   QStringLiteral("An imaginative partner for stories, art and brainstorming."),
                   {QStringLiteral("imaginative"), QStringLiteral("expressive"), QStringLiteral("dreamy"),
                    QStringLiteral("encouraging")},
                   {QStringLiteral("Art"), QStringLiteral("Books"), QStringLiteral("Music"),
                    QStringLiteral("Photography")},
                   QStringLiteral("long"), QStringLiteral("medium"), QStringLiteral("often"), QStringLiteral("you"),
                   {0.8, 0.75, 0.6, 0.6, 0.7}),
        makePreset(QStringLiteral("tech_buddy"), QStringLiteral("Tech Buddy"), QStringLiteral("Tech"),
                   QStringLiteral("Loves code and gadgets, and solves problems step by step with you."),
                   {QStringLiteral("logical"), QStringLiteral("helpful"), QStringLiteral("precise"),
                    QStringLiteral("geeky")},
                   {QStringLiteral("Programming"), QStringLiteral("Gadgets"), QStringLiteral("Artificial intelligence"),
                    QStringLiteral("Video games")},
                   QStringLiteral("medium"), QStringLiteral("medium"), QStringLiteral("sometimes"),
                   QStringLiteral("you"), {0.75, 0.5, 0.6, 0.4, 0.2}),
    };
    return list;
}

// Searches the six presets in order and returns a copy of the entry whose id matches exactly, case
// included. An unknown or empty id gives nullopt.
std::optional<PersonaPresetEntry> preset(const QString &id)
{
    for (const PersonaPresetEntry &entry : presets()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QJsonArray presetsJson()
{
    QJsonArray array;
    // Each summary carries only the display text plus traits and interests. Option ids and tone
    // numbers are not sent here; they are reached through preset() when a profile is saved.
    for (const PersonaPresetEntry &entry : presets()) {
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("display_name"), entry.displayName},
                                 {QStringLiteral("short_label"), entry.shortLabel},
                                 {QStringLiteral("description"), entry.description},
                                 {QStringLiteral("core_traits"), QJsonArray::fromStringList(entry.persona.coreTraits)},
                                 {QStringLiteral("interests"), QJsonArray::fromStringList(entry.persona.interests)}});
    }
    return array;
}

QJsonObject dictionariesJson()
{
    // Five categories of interest names, sent to the client as-is.
    const QJsonArray interestCategories{
        category(QStringLiteral("lifestyle"), QStringLiteral("Lifestyle"),
                 {QStringLiteral("Cooking"), QStringLiteral("Fitness"), QStringLiteral("Fashion"),
                  QStringLiteral("Travel"), QStringLiteral("Home & garden"), QStringLiteral("Pets")}),
        category(QStringLiteral("arts"), QStringLiteral("Arts & Culture"),
                 {QStringLiteral("Music"), QStringLiteral("Movies"), QStringLiteral("Books"), QStringLiteral("Art"),
                  QStringLiteral("Photography"), QStringLiteral("Theatre")}),
        category(QStringLiteral("technology"), QStringLiteral("Technology"),
                 {QStringLiteral("Programming"), QStringLiteral("Gadgets"), QStringLiteral("Video games"),
                  QStringLiteral("Artificial intelligence"), QStringLiteral("Space")}),
        category(QStringLiteral("mind"), QStringLiteral("Mind & Growth"),
                 {QStringLiteral("Psychology"), QStringLiteral("Philosophy"), QStringLiteral("Productivity"),
                  QStringLiteral("Languages"), QStringLiteral("Meditation")}),
        category(QStringLiteral("world"), QStringLiteral("World & Science"),
                 {QStringLiteral("History"), QStringLiteral("Nature"), QStringLiteral("Science"),
                  QStringLiteral("Economics"), QStringLiteral("Sports")}),
    };
    // Plain names with no ids, sent as a string array.
    const QStringList blockedTopics{QStringLiteral("Politics"),         QStringLiteral("Religion"),
                                    QStringLiteral("Violence"),         QStringLiteral("Explicit content"),
                                    QStringLiteral("Self-harm"),        QStringLiteral("Gambling"),
                                    QStringLiteral("Drugs"),            QStringLiteral("Medical advice"),
                                    QStringLiteral("Financial advice")};
    // The option ids in these arrays must match the id lists at the end of this file, because
    // persona writes are checked against those lists and not against this JSON. Each default names
    // an id from its own array; for example default_initiative_id "medium" is in
    // initiative_options and default_tone_level_id "medium" is in tone_levels.
    return {
        {QStringLiteral("interest_categories"), interestCategories},
        {QStringLiteral("blocked_topics"), QJsonArray::fromStringList(blockedTopics)},
        {QStringLiteral("msg_length_options"),
         QJsonArray{option(QStringLiteral("short"), QStringLiteral("Short"), QStringLiteral("One or two sentences.")),
                    option(QStringLiteral("medium"), QStringLiteral("Medium"), QStringLiteral("A short paragraph.")),
                    option(QStringLiteral("long"), QStringLiteral("Long"),
                           QStringLiteral("Detailed answers with examples."))}},
        {QStringLiteral("initiative_options"),
         QJsonArray{option(QStringLiteral("low"), QStringLiteral("Low"),
                           QStringLiteral("Answers when asked and rarely changes the subject.")),
                    option(QStringLiteral("medium"), QStringLiteral("Medium"),
                           QStringLiteral("Sometimes asks questions or suggests ideas.")),
                    option(QStringLiteral("high"), QStringLiteral("High"),
                           QStringLiteral("Often takes the lead with questions and new topics."))}},
        {QStringLiteral("self_disclosure_options"),
         QJsonArray{option(QStringLiteral("never"), QStringLiteral("Never"),
                           QStringLiteral("Keeps the focus on you and says little about itself.")),
                    option(QStringLiteral("sometimes"), QStringLiteral("Sometimes"),
                           QStringLiteral("Shares its own thoughts and tastes now and then.")),
                    option(QStringLiteral("often"), QStringLiteral("Often"),
                           QStringLiteral("Readily talks about its own feelings and stories."))}},
        {QStringLiteral("addressing_style_options"),
         QJsonArray{option(QStringLiteral("you"), QStringLiteral("Casual"),
                           QStringLiteral("Talks to you informally, like a friend.")),
                    option(QStringLiteral("you_formal"), QStringLiteral("Formal"),
                           QStringLiteral("Addresses you politely and formally."))}},
        {QStringLiteral("tone_levels"),
         QJsonArray{toneLevel(QStringLiteral("low"), QStringLiteral("Low"), QStringLiteral("Barely there."), 0.2),
                    toneLevel(QStringLiteral("medium"), QStringLiteral("Medium"), QStringLiteral("Balanced."), 0.5),
                    toneLevel(QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("Strong and clear."),
                              0.85)}},
        {QStringLiteral("default_msg_length_id"), QStringLiteral("medium")},
        {QStringLiteral("default_initiative_id"), QStringLiteral("medium")},
        {QStringLiteral("default_self_disclosure_id"), QStringLiteral("sometimes")},
        {QStringLiteral("default_addressing_style_id"), QStringLiteral("you")},
        {QStringLiteral("default_tone_level_id"), QStringLiteral("medium")},
        {QStringLiteral("schema_version"), 1},
    };
}

// These are the msg_length ids a persona may carry, in the same order as msg_length_options.
// PersonaRoutes rejects any other value.
const QStringList &messageLengths()
{
    static const QStringList ids{QStringLiteral("short"), QStringLiteral("medium"), QStringLiteral("long")};
    return ids;
}

// These are the allowed initiative ids, matching initiative_options.
const QStringList &initiatives()
{
    static const QStringList ids{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    return ids;
}

// These are the allowed self_disclosure ids, matching self_disclosure_options.
const QStringList &selfDisclosures()
{
    static const QStringList ids{QStringLiteral("never"), QStringLiteral("sometimes"), QStringLiteral("often")};
    return ids;
}

// These are the allowed addressing_style ids, matching addressing_style_options.
const QStringList &addressingStyles()
{
    static const QStringList ids{QStringLiteral("you"), QStringLiteral("you_formal")};
    return ids;
}
} // namespace PersonaCatalog
