#pragma once

#include <QObject>

// Stores a published property's new value and announces the change through
// the property's signal; an equal value changes and announces nothing.
template<typename Object, typename Field, typename Value, typename Signal>
bool publish(Object *object, Field &field, const Value &value, Signal changed)
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT(object->*changed)();
    return true;
}
