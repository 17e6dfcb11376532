/*
 * Decodes one JSON object field by field: the scores and in_conflict through RecordJson readers,
 * stage through string, and last_conflict_at through optionalString into its optional field.
 */
#include "RelationshipStateResponse.h"

#include "platform/RecordJson.h"

RelationshipStateResponse RelationshipStateResponse::decode(const JsonReader &json)
{
    RelationshipStateResponse state;
    state.closeness = RecordJson::number(json, u"closeness");
    state.trust = RecordJson::number(json, u"trust");
    state.interaction_score = RecordJson::number(json, u"interaction_score");
    state.stage = json.string(u"stage");
    state.last_conflict_at = json.optionalString(u"last_conflict_at");
    state.in_conflict = RecordJson::boolean(json, u"in_conflict");
    return state;
}
