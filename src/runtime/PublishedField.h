#pragma once
// How the controller and its services publish state: a field changes, then its change signal goes out;
// setting the value it already has sends nothing.

template <typename Owner, typename T>
void publishField(Owner* owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(owner->*changed)();
}
