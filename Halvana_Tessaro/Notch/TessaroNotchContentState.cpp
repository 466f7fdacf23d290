/*
 * Converts content states to their texts and back, with the switch as the single table for both
 * directions.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"

std::string_view tessaroText(TessaroNotchContentState state)
{
    switch (state) {
    case TessaroNotchContentState::idle: return "idle";
    case TessaroNotchContentState::lake: return "lake";
    case TessaroNotchContentState::sneakPeek: return "sneakPeek";
    case TessaroNotchContentState::pluginLake: return "pluginLake";
    }
    // Reached by a value outside the enumerators, which a cast can produce.
    return "idle";
}

std::optional<TessaroNotchContentState> tessaroContentStateFromText(std::string_view text)
{
    // A new state must join this list as well as the switch, or its text reads back as none. The
    // match is exact: "Lake" gives none.
    for (auto state : {TessaroNotchContentState::idle, TessaroNotchContentState::lake,
                       TessaroNotchContentState::sneakPeek, TessaroNotchContentState::pluginLake}) {
        if (tessaroText(state) == text)
            return state;
    }
    return std::nullopt;
}
