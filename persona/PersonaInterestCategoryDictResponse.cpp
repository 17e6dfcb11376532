/*
 * Reads one interest category object. items is required and must be strings, else DecodingError.
 */
#include "PersonaInterestCategoryDictResponse.h"

#include "PersonaJson.h"

PersonaInterestCategoryDictResponse PersonaInterestCategoryDictResponse::decode(const JsonReader &json)
{
    PersonaInterestCategoryDictResponse category;
    category.id = json.string(u"id");
    category.title = json.string(u"title");
    category.items = PersonaJson::stringList(json, u"items");
    return category;
}
