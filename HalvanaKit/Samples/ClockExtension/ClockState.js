// What the sample's views show of the state it posts ({"time": "HH:mm:ss"}),
// written once for the declaration's scenes and the preview alike.
.pragma library

// The time as the views show it: "HH:mm" once the settings switched the
// seconds off; nothing before a state came.
function shownTime(state, showsSeconds) {
    if (!state || typeof state.time !== "string")
        return ""
    return showsSeconds ? state.time : state.time.substring(0, 5)
}
