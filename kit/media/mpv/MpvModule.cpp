// The playback module: the one binary of ours that links libmpv. It hands the functions over
// as a table, so the rest of the kit only needs libmpv's headers.

#include "kit/media/MpvLibrary.h"

extern "C" __attribute__((visibility("default"))) const kit::MpvLibrary* qelu_mpv_library() {
    static const kit::MpvLibrary library = {
        &::mpv_create,
        &::mpv_initialize,
        &::mpv_terminate_destroy,
        &::mpv_set_option_string,
        &::mpv_request_log_messages,
        &::mpv_observe_property,
        &::mpv_set_wakeup_callback,
        &::mpv_wait_event,
        &::mpv_error_string,
        &::mpv_command_async,
        &::mpv_set_property_async,
        &::mpv_get_property,
        &::mpv_render_context_create,
        &::mpv_render_context_free,
        &::mpv_render_context_set_update_callback,
        &::mpv_render_context_update,
        &::mpv_render_context_render,
    };
    return &library;
}
