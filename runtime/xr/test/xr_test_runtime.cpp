// The OpenXR test runtime (see xr_test_runtime.h). Built only for tests; every function answers
// from a small in-memory model and writes the call log.
#include "runtime/xr/test/xr_test_runtime.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

// C linkage keeps the names unmangled so that they can be looked up in the shared library, and
// default visibility exports them even when the build hides symbols.
#define XRSTUB_EXPORT extern "C" __attribute__((visibility("default")))

// The loader's negotiation records (the loader-runtime interface, version 1).
enum XrLoaderInterfaceStructs {
    XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO = 1,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST = 2,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST = 3,
};
// The loader fills this record and passes it across the library boundary, so the order and types
// of the fields must match the loader's own definition.
struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};
// The loader sets the first three fields and the negotiation function below fills the last three.
// structSize is compared with sizeof, so adding a field here would make negotiation fail.
struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

namespace {

// About 90 frames a second: 1,000,000,000 / 11,111,111 is 90.
constexpr int64_t k_period_ns = 11111111;
constexpr int k_images = 3;

// The countdown is the number of calls left, the failing one included, so 1 means the next call.
struct Failure {
    int countdown;
    XrResult result;
};

// The texture names are valid only once made is true. last_released is -1 until an image has been
// released, and the readers check both before they touch a texture.
struct Swapchain {
    uint64_t id;
    int64_t format;
    uint32_t width, height;
    GLuint textures[k_images];
    bool made;
    int acquired;  // next index to hand out
    int last_released;
};

// Name and hand are resolved when the space is created, so locating it later does not depend on
// the action still being listed.
struct ActionSpace {
    std::string action;
    int hand;
};

struct HandPose {
    int active;
    uint64_t flags;
    XrPosef pose;
};

// Floats and booleans are read from x alone; only vector actions use y.
struct ActionValue {
    int active;
    float x, y;
};

// One instance serves the whole process. xrstub_reset puts the settings back to their defaults,
// while the objects below follow the create and destroy calls.
struct Model {
    // Settings.
    bool opengl = true;
    uint64_t gl_min = XR_MAKE_VERSION(3, 3, 0), gl_max = XR_MAKE_VERSION(4, 6, 0);
    std::vector<int64_t> formats = {0x8C43, 0x8058};
    int view_count = 2;
    uint32_t view_w = 64, view_h = 48;
    bool should_render = true;
    // The four low bits say that orientation and position are both valid and both tracked.
    // Clearing some of them imitates lost tracking.
    uint64_t view_flags = 0xF;
    XrPosef views[2];
    XrFovf fov[2];
    // Indexed by hand, 0 left and 1 right, then by kind, where 1 is the action named "aim_pose"
    // and 0 stands for any other pose action.
    HandPose hands[2][2];
    std::map<std::string, ActionValue> actions[2];
    // A queue for each function name, so that several failures of one call can be armed at the
    // same time.
    std::map<std::string, std::deque<Failure>> failures;
    std::string log;
    // Objects.
    uint64_t next_handle = 0x1000;
    XrInstance instance = XR_NULL_HANDLE;
    XrSession session = XR_NULL_HANDLE;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    // ever_ended belongs to the current session: it makes the events that lead to focus go out
    // once, after that session's first frame.
    bool running = false, frame_begun = false, ever_ended = false;
    int64_t display_time = 1000000000;
    std::deque<XrEventDataBuffer> events;
    std::map<uint64_t, Swapchain> chains;
    std::map<uint64_t, std::string> action_names;  // action handle -> name
    std::map<uint64_t, ActionSpace> action_spaces;
    std::map<uint64_t, int> ref_spaces;  // reference space handle -> type
    // An XrPath is the index here plus one, which leaves 0 free for XR_NULL_PATH. Entries are not
    // removed, so a path stays valid across resets and new instances.
    std::vector<std::string> paths;
    // Keys of the swapchains taken as left and right eye, with 0 for an empty slot.
    // xrstub_read_image finds an eye's image through them.
    uint64_t eye_chain[2] = {0, 0};
    int bindings = 0;
    int end_frames = 0;
    XrStubFrame last{};
    bool have_last = false;
    std::string dump_path;  // the next projection frame's eye images go to <path>-<eye>.ppm
};

// Declared ahead because m() calls it while building the model.
void default_views(Model& s);

Model& m() {
    static Model s_model = [] {
        Model s;
        default_views(s);
        // A running program's recommended image size, "WIDTHxHEIGHT".
        unsigned w = 0, h = 0;
        // Both numbers have to be read and lie between 1 and 4096, otherwise the default of 64 by
        // 48 stays. "1280x720" is taken, "1280" is not. The variable is read once, when the model
        // is first used.
        if (const char* size = std::getenv("XRSTUB_VIEW_SIZE"); size && std::sscanf(size, "%ux%u", &w, &h) == 2 &&
                                                                 w > 0 && h > 0 && w <= 4096 && h <= 4096) {
            s.view_w = w;
            s.view_h = h;
        }
        return s;
    }();
    return s_model;
}

// The eyes stand 64 mm apart at a height of 1.6 m, looking straight ahead. 0.785398 rad is 45
// degrees, so each eye sees 90 degrees both ways.
void default_views(Model& s) {
    for (int eye = 0; eye < 2; ++eye) {
        s.views[eye] = XrPosef{};
        s.views[eye].orientation.w = 1.0f;
        s.views[eye].position.x = eye ? 0.032f : -0.032f;
        s.views[eye].position.y = 1.6f;
        s.fov[eye] = XrFovf{-0.785398f, 0.785398f, 0.785398f, -0.785398f};
    }
    for (auto& hand : s.hands)
        for (HandPose& p : hand) {
            // Both poses of both hands start active, fully tracked, at the origin and unrotated.
            // The w of 1 is needed because an all-zero quaternion is not a rotation.
            p = HandPose{1, 0xF, XrPosef{}};
            p.pose.orientation.w = 1.0f;
        }
}

// Logs the call and answers an injected failure when one is due.
bool injected(const char* name, XrResult* out) {
    Model& s = m();
    // The name is logged before any failure is looked up, so failed calls count in xrstub_calls
    // too. The newline marks where the name ends.
    s.log += name;
    s.log += '\n';
    auto it = s.failures.find(name);
    if (it == s.failures.end()) return false;
    // Every entry passed on the way is counted down, and the walk stops at the one that fires.
    // With 1 and then 3 armed, the first call fails and leaves the 3 untouched, so the second
    // failure comes on the fourth call.
    for (auto f = it->second.begin(); f != it->second.end(); ++f) {
        if (--f->countdown == 0) {
            *out = f->result;
            it->second.erase(f);
            return true;
        }
    }
    return false;
}

// Returns from the function that uses it, so it has to stand first: an injected failure then
// leaves the model and the caller's outputs unchanged. The do-while makes it act as one statement
// after an if.
#define XRSTUB_ENTER(name)              \
    do {                                \
        XrResult injected_result;       \
        if (injected(name, &injected_result)) \
            return injected_result;     \
    } while (0)

// All handle types draw from the same counter, so two live objects never share a number even when
// their types differ.
template <typename H>
H new_handle() {
    return reinterpret_cast<H>(static_cast<uintptr_t>(m().next_handle++));
}
// The reverse of new_handle: gives back the number that the maps use as their key.
template <typename H>
uint64_t key(H h) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}

// Only queues the event; Model::state is left for the caller to set. The typed event is written at
// the start of the general buffer, which the caller of xrPollEvent reads by its type field.
void push_state(XrSessionState st) {
    XrEventDataBuffer ev{};
    auto* sc = reinterpret_cast<XrEventDataSessionStateChanged*>(&ev);
    sc->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
    sc->session = m().session;
    sc->state = st;
    sc->time = m().display_time;
    m().events.push_back(ev);
}

// ---- Instance ----
XrResult XRAPI_CALL enumerate_extensions(const char* layer, uint32_t capacity, uint32_t* count,
                                         XrExtensionProperties* props) {
    XRSTUB_ENTER("xrEnumerateInstanceExtensionProperties");
    if (layer) return XR_ERROR_API_LAYER_NOT_PRESENT;
    const char* names[1] = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
    const uint32_t n = m().opengl ? 1 : 0;
    *count = n;
    // A capacity of zero asks only for the count. Callers ask once for the count and again with an
    // array, so the call appears twice in the log and a failure can be aimed at either one.
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < n) return XR_ERROR_SIZE_INSUFFICIENT;
    for (uint32_t i = 0; i < n; ++i) {
        std::strcpy(props[i].extensionName, names[i]);
        props[i].extensionVersion = 9;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_instance(const XrInstanceCreateInfo* info, XrInstance* out) {
    XRSTUB_ENTER("xrCreateInstance");
    if (!info || !out) return XR_ERROR_VALIDATION_FAILURE;
    // OpenGL is the one extension known here. Any other name is refused, and so is OpenGL itself
    // when the setting has turned it off.
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i)
        if (!m().opengl || std::strcmp(info->enabledExtensionNames[i], XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) != 0)
            return XR_ERROR_EXTENSION_NOT_PRESENT;
    m().instance = *out = new_handle<XrInstance>();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_instance(XrInstance) {
    XRSTUB_ENTER("xrDestroyInstance");
    m().instance = XR_NULL_HANDLE;
    // Events still queued belong to the instance that is going away. If they stayed, the next
    // instance would poll an old loss or state change first.
    m().events.clear();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_instance_properties(XrInstance, XrInstanceProperties* p) {
    XRSTUB_ENTER("xrGetInstanceProperties");
    p->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
    std::strcpy(p->runtimeName, "Halcyne test runtime");
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_system(XrInstance, const XrSystemGetInfo* info, XrSystemId* out) {
    XRSTUB_ENTER("xrGetSystem");
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    // A running program's headset unplugged: XRSTUB_NO_HEADSET=1.
    static const bool s_no_headset = [] {
        // Read once, on the first lookup that gets this far, so changing the variable later has no
        // effect. Only the first character is looked at.
        const char* v = std::getenv("XRSTUB_NO_HEADSET");
        return v && v[0] == '1';
    }();
    // Unavailable differs from unsupported above: this kind of device is known but not connected
    // now.
    if (s_no_headset) return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    *out = 1;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL gl_requirements(XrInstance, XrSystemId, XrGraphicsRequirementsOpenGLKHR* r) {
    XRSTUB_ENTER("xrGetOpenGLGraphicsRequirementsKHR");
    r->minApiVersionSupported = m().gl_min;
    r->maxApiVersionSupported = m().gl_max;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL string_to_path(XrInstance, const char* text, XrPath* out) {
    XRSTUB_ENTER("xrStringToPath");
    auto& paths = m().paths;
    // The same text gives the same path back. The first new string gets 1, the next 2, and
    // repeating the first gives 1 again.
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == text) {
            *out = i + 1;
            return XR_SUCCESS;
        }
    paths.push_back(text);
    *out = paths.size();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL poll_event(XrInstance, XrEventDataBuffer* ev) {
    XRSTUB_ENTER("xrPollEvent");
    // Not an error but a success code, which tells the caller that the queue is empty and polling
    // can stop.
    if (m().events.empty()) return XR_EVENT_UNAVAILABLE;
    *ev = m().events.front();
    m().events.pop_front();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL view_config_views(XrInstance, XrSystemId, XrViewConfigurationType, uint32_t capacity,
                                      uint32_t* count, XrViewConfigurationView* views) {
    XRSTUB_ENTER("xrEnumerateViewConfigurationViews");
    // The number comes from xrstub_set_view_count, which lets a test offer a configuration that is
    // not stereo.
    const uint32_t n = static_cast<uint32_t>(m().view_count);
    *count = n;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < n) return XR_ERROR_SIZE_INSUFFICIENT;
    for (uint32_t i = 0; i < n; ++i) {
        views[i].recommendedImageRectWidth = views[i].maxImageRectWidth = m().view_w;
        views[i].recommendedImageRectHeight = views[i].maxImageRectHeight = m().view_h;
        views[i].recommendedSwapchainSampleCount = views[i].maxSwapchainSampleCount = 1;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL suggest_bindings(XrInstance, const XrInteractionProfileSuggestedBinding* b) {
    XRSTUB_ENTER("xrSuggestInteractionProfileBindings");
    // Holds the size of the latest suggestion; it is not added up over several calls.
    m().bindings = static_cast<int>(b->countSuggestedBindings);
    return XR_SUCCESS;
}

// ---- Session ----
XrResult XRAPI_CALL create_session(XrInstance, const XrSessionCreateInfo* info, XrSession* out) {
    XRSTUB_ENTER("xrCreateSession");
    const auto* b = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(info->next);
    if (!b || b->type != XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    // The context has to be current on the calling thread because the swapchain textures are later
    // made in whatever context is current then.
    if (!b->xDisplay || !b->glxContext || b->glxContext != glXGetCurrentContext()) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    Model& s = m();
    s.session = *out = new_handle<XrSession>();
    // Clearing ever_ended lets the new session send its own run of events up to focus after its
    // first frame.
    s.running = s.frame_begun = s.ever_ended = false;
    s.state = XR_SESSION_STATE_IDLE;
    // The handle must already be stored, because push_state copies m().session into the event.
    // Only READY is announced; IDLE is passed through without an event.
    push_state(XR_SESSION_STATE_READY);
    s.state = XR_SESSION_STATE_READY;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_session(XrSession) {
    XRSTUB_ENTER("xrDestroySession");
    m().session = XR_NULL_HANDLE;
    m().running = m().frame_begun = false;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_session(XrSession, const XrSessionBeginInfo*) {
    XRSTUB_ENTER("xrBeginSession");
    // A second begin without an end between them is refused, so a caller that loses track of its
    // running state sees an error.
    if (m().running) return XR_ERROR_SESSION_RUNNING;
    m().running = true;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL end_session(XrSession) {
    XRSTUB_ENTER("xrEndSession");
    m().running = false;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_reference_space(XrSession, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
    XRSTUB_ENTER("xrCreateReferenceSpace");
    *out = new_handle<XrSpace>();
    // The type is kept so that xrstub_view_space can find the VIEW space again.
    m().ref_spaces[key(*out)] = info->referenceSpaceType;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_space(XrSpace sp) {
    XRSTUB_ENTER("xrDestroySpace");
    // Reference and action spaces share one handle type. The handle is in at most one of the maps,
    // and erasing a key that is absent does nothing.
    m().ref_spaces.erase(key(sp));
    m().action_spaces.erase(key(sp));
    return XR_SUCCESS;
}

// ---- Actions ----
XrResult XRAPI_CALL create_action_set(XrInstance, const XrActionSetCreateInfo*, XrActionSet* out) {
    XRSTUB_ENTER("xrCreateActionSet");
    *out = new_handle<XrActionSet>();
    return XR_SUCCESS;
}
XrResult XRAPI_CALL destroy_action_set(XrActionSet) {
    XRSTUB_ENTER("xrDestroyActionSet");
    // Names are not kept by set, so all of them go. Action spaces are unaffected because they hold
    // their own copy of the name.
    m().action_names.clear();
    return XR_SUCCESS;
}
XrResult XRAPI_CALL create_action(XrActionSet, const XrActionCreateInfo* info, XrAction* out) {
    XRSTUB_ENTER("xrCreateAction");
    *out = new_handle<XrAction>();
    m().action_names[key(*out)] = info->actionName;
    return XR_SUCCESS;
}
// Returns 0 for left and 1 for right. The null path, an unknown number or any other text gives -1,
// which callers must check before using it as an index.
int hand_of(XrPath path) {
    const auto& paths = m().paths;
    if (path == 0 || path > paths.size()) return -1;
    const std::string& p = paths[path - 1];
    return p == "/user/hand/left" ? 0 : p == "/user/hand/right" ? 1 : -1;
}
XrResult XRAPI_CALL create_action_space(XrSession, const XrActionSpaceCreateInfo* info, XrSpace* out) {
    XRSTUB_ENTER("xrCreateActionSpace");
    *out = new_handle<XrSpace>();
    m().action_spaces[key(*out)] = ActionSpace{m().action_names[key(info->action)], hand_of(info->subactionPath)};
    return XR_SUCCESS;
}
XrResult XRAPI_CALL attach_action_sets(XrSession, const XrSessionActionSetsAttachInfo*) {
    XRSTUB_ENTER("xrAttachSessionActionSets");
    return XR_SUCCESS;
}
// A running program's controllers: the file named by XRSTUB_CONTROL_FILE, read again whenever it
// changes (a test replaces it by rename), one setting a line:
//   action NAME HAND ACTIVE X Y                          as xrstub_set_action
//   hand HAND KIND ACTIVE FLAGS QX QY QZ QW PX PY PZ     as xrstub_set_hand
//   dump PATH     the next projection frame's two eye images into PATH-0.ppm and PATH-1.ppm
// Other lines are ignored.
void poll_control_file() {
    // The variable is read once. Without it, or with an empty value, xrSyncActions goes on with
    // the values set through the xrstub functions.
    static const char* const path = std::getenv("XRSTUB_CONTROL_FILE");
    static struct stat seen {};
    if (!path || !*path) return;
    struct stat st {};
    if (::stat(path, &st) != 0) return;
    // A replacement by rename brings a new inode, so it is noticed even if size and time happen to
    // match. The zeroed record matches no real file, so the first look reads it.
    if (st.st_ino == seen.st_ino && st.st_size == seen.st_size && st.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec)
        return;
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    // Recorded only after the file was opened, so a failed open is tried again at the next sync.
    seen = st;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char name[64];
        int hand = 0, kind = 0, active = 0;
        float x = 0, y = 0, q[4], p[3];
        unsigned long long flags = 0;
        // The setting is applied only when all five fields were read. The width of 63 leaves room
        // in name for the terminator. Settings that a new file does not mention keep their earlier
        // values.
        if (std::sscanf(line, "action %63s %d %d %f %f", name, &hand, &active, &x, &y) == 5)
            xrstub_set_action(name, hand, active, x, y);
        else if (std::sscanf(line, "hand %d %d %d %llu %f %f %f %f %f %f %f", &hand, &kind, &active, &flags, &q[0],
                             &q[1], &q[2], &q[3], &p[0], &p[1], &p[2]) == 11)
            xrstub_set_hand(hand, kind, active, flags, q, p);
        else if (std::strncmp(line, "dump ", 5) == 0) {
            // The line end and trailing spaces are cut because they would otherwise become part of
            // the file name.
            std::string target = line + 5;
            while (!target.empty() && (target.back() == '\n' || target.back() == '\r' || target.back() == ' '))
                target.pop_back();
            m().dump_path = target;
        }
    }
    std::fclose(f);
}

XrResult XRAPI_CALL sync_actions(XrSession, const XrActionsSyncInfo*) {
    XRSTUB_ENTER("xrSyncActions");
    // Read before the focus check, so the file takes effect even while the answer is
    // XR_SESSION_NOT_FOCUSED, which is itself a success code.
    poll_control_file();
    return m().state == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}
// Null when the path names no hand or nothing was set for the action. The callers turn that into
// an inactive state with a zero value.
const ActionValue* value_of(const XrActionStateGetInfo* gi) {
    const int hand = hand_of(gi->subactionPath);
    if (hand < 0) return nullptr;
    auto& values = m().actions[hand];
    auto it = values.find(m().action_names[key(gi->action)]);
    return it == values.end() ? nullptr : &it->second;
}
XrResult XRAPI_CALL state_vector2(XrSession, const XrActionStateGetInfo* gi, XrActionStateVector2f* st) {
    XRSTUB_ENTER("xrGetActionStateVector2f");
    const ActionValue* v = value_of(gi);
    st->isActive = v && v->active;
    st->currentState = v ? XrVector2f{v->x, v->y} : XrVector2f{0, 0};
    return XR_SUCCESS;
}
XrResult XRAPI_CALL state_float(XrSession, const XrActionStateGetInfo* gi, XrActionStateFloat* st) {
    XRSTUB_ENTER("xrGetActionStateFloat");
    const ActionValue* v = value_of(gi);
    st->isActive = v && v->active;
    st->currentState = v ? v->x : 0.0f;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL state_boolean(XrSession, const XrActionStateGetInfo* gi, XrActionStateBoolean* st) {
    XRSTUB_ENTER("xrGetActionStateBoolean");
    const ActionValue* v = value_of(gi);
    st->isActive = v && v->active;
    // A button is down while x is anything but zero.
    st->currentState = v && v->x != 0.0f;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL state_pose(XrSession, const XrActionStateGetInfo* gi, XrActionStatePose* st) {
    XRSTUB_ENTER("xrGetActionStatePose");
    const int hand = hand_of(gi->subactionPath);
    const std::string& name = m().action_names[key(gi->action)];
    const int kind = name == "aim_pose" ? 1 : 0;
    st->isActive = hand >= 0 && m().hands[hand][kind].active;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL locate_space(XrSpace space, XrSpace, XrTime, XrSpaceLocation* loc) {
    XRSTUB_ENTER("xrLocateSpace");
    auto it = m().action_spaces.find(key(space));
    // Only action spaces bound to a hand can be located. The base space and the time play no part:
    // the answer is the pose last set.
    if (it == m().action_spaces.end() || it->second.hand < 0) return XR_ERROR_HANDLE_INVALID;
    const HandPose& p = m().hands[it->second.hand][it->second.action == "aim_pose" ? 1 : 0];
    loc->locationFlags = p.flags;
    loc->pose = p.pose;
    return XR_SUCCESS;
}

// ---- Swapchains ----
XrResult XRAPI_CALL enumerate_formats(XrSession, uint32_t capacity, uint32_t* count, int64_t* formats) {
    XRSTUB_ENTER("xrEnumerateSwapchainFormats");
    const auto& f = m().formats;
    *count = static_cast<uint32_t>(f.size());
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < f.size()) return XR_ERROR_SIZE_INSUFFICIENT;
    for (size_t i = 0; i < f.size(); ++i) formats[i] = f[i];
    return XR_SUCCESS;
}
XrResult XRAPI_CALL create_swapchain(XrSession, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
    XRSTUB_ENTER("xrCreateSwapchain");
    *out = new_handle<XrSwapchain>();
    // Starts with no textures made and image 0 as the next to hand out.
    Swapchain c{};
    c.id = key(*out);
    c.format = info->format;
    c.width = info->width;
    c.height = info->height;
    // Zero would name a real image, so -1 marks that nothing has been released yet.
    c.last_released = -1;
    m().chains[c.id] = c;
    // The first swapchain made fills eye 0 and the second eye 1. A third finds both slots held by
    // living swapchains and gets none. Without the break, one swapchain would fill both empty
    // slots.
    for (uint64_t& e : m().eye_chain)
        if (!e || !m().chains.count(e) || e == c.id) {
            e = c.id;
            break;
        }
    return XR_SUCCESS;
}
XrResult XRAPI_CALL destroy_swapchain(XrSwapchain sc) {
    XRSTUB_ENTER("xrDestroySwapchain");
    auto it = m().chains.find(key(sc));
    if (it == m().chains.end()) return XR_ERROR_HANDLE_INVALID;
    // Names exist only once made is set, and deleting them needs a current GL context.
    if (it->second.made && glXGetCurrentContext()) glDeleteTextures(k_images, it->second.textures);
    // Frees the slot, so the swapchain made next can stand for this eye.
    for (uint64_t& e : m().eye_chain)
        if (e == it->first) e = 0;
    m().chains.erase(it);
    return XR_SUCCESS;
}
XrResult XRAPI_CALL enumerate_images(XrSwapchain sc, uint32_t capacity, uint32_t* count,
                                     XrSwapchainImageBaseHeader* images) {
    XRSTUB_ENTER("xrEnumerateSwapchainImages");
    auto it = m().chains.find(key(sc));
    if (it == m().chains.end()) return XR_ERROR_HANDLE_INVALID;
    *count = k_images;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < k_images) return XR_ERROR_SIZE_INSUFFICIENT;
    Swapchain& c = it->second;
    // Textures are made at the first enumeration that passes an array, not with the swapchain.
    // Later enumerations return the same names. A GL context has to be current here.
    if (!c.made) {
        glGenTextures(k_images, c.textures);
        for (GLuint t : c.textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), static_cast<GLsizei>(c.width),
                         static_cast<GLsizei>(c.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // The default filter expects mipmaps, and only level 0 exists; without this line the
            // texture would be incomplete when sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        c.made = true;
    }
    // The array elements are really the OpenGL type, which is larger than the base header, so
    // indexing has to go through that type.
    auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
    for (int i = 0; i < k_images; ++i) gl[i].image = c.textures[i];
    return XR_SUCCESS;
}
XrResult XRAPI_CALL acquire_image(XrSwapchain sc, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
    XRSTUB_ENTER("xrAcquireSwapchainImage");
    Swapchain& c = m().chains[key(sc)];
    *index = static_cast<uint32_t>(c.acquired);
    // Hands out 0, 1, 2 and then 0 again.
    c.acquired = (c.acquired + 1) % k_images;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL wait_image(XrSwapchain, const XrSwapchainImageWaitInfo*) {
    XRSTUB_ENTER("xrWaitSwapchainImage");
    return XR_SUCCESS;
}
XrResult XRAPI_CALL release_image(XrSwapchain sc, const XrSwapchainImageReleaseInfo*) {
    XRSTUB_ENTER("xrReleaseSwapchainImage");
    Swapchain& c = m().chains[key(sc)];
    // Steps back from the next index to the one handed out last. After the first acquire acquired
    // is 1, and (1 + 3 - 1) % 3 is 0; adding k_images keeps the sum from going negative when
    // acquired is 0.
    c.last_released = (c.acquired + k_images - 1) % k_images;
    return XR_SUCCESS;
}

// ---- Frames ----
XrResult XRAPI_CALL wait_frame(XrSession, const XrFrameWaitInfo*, XrFrameState* st) {
    XRSTUB_ENTER("xrWaitFrame");
    Model& s = m();
    // Time moves by one period for each wait and does not follow the clock, so runs repeat
    // exactly. The first frame gets 1,011,111,111 ns, and neither a new session nor xrstub_reset
    // sets it back.
    s.display_time += k_period_ns;
    st->predictedDisplayTime = s.display_time;
    st->predictedDisplayPeriod = k_period_ns;
    st->shouldRender = s.should_render;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL begin_frame(XrSession, const XrFrameBeginInfo*) {
    XRSTUB_ENTER("xrBeginFrame");
    if (!m().running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Set here and cleared by xrEndFrame, which refuses a frame that was not begun.
    m().frame_begun = true;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL locate_views(XrSession, const XrViewLocateInfo*, XrViewState* vs, uint32_t capacity,
                                 uint32_t* count, XrView* views) {
    XRSTUB_ENTER("xrLocateViews");
    Model& s = m();
    vs->viewStateFlags = s.view_flags;
    *count = 2;
    // Zero asks for the count and one is too small. Two views are reported here whatever
    // xrstub_set_view_count says, as that affects only the view configuration.
    if (capacity < 2) return capacity ? XR_ERROR_SIZE_INSUFFICIENT : XR_SUCCESS;
    for (int eye = 0; eye < 2; ++eye) {
        views[eye].pose = s.views[eye];
        views[eye].fov = s.fov[eye];
    }
    return XR_SUCCESS;
}
// The last released image of a swapchain, cut to `rect` (x, y, w, h), as a binary PPM written
// whole under a temporary name and renamed to PATH.ppm.
void dump_eye(uint64_t chain, const int32_t rect[4], const std::string& path) {
    auto it = m().chains.find(chain);
    if (it == m().chains.end() || it->second.last_released < 0 || !it->second.made) return;
    const Swapchain& c = it->second;
    const int x0 = rect[0], y0 = rect[1], w = rect[2], h = rect[3];
    // A rectangle that reaches outside the image writes no file; it is not clipped.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > static_cast<int>(c.width) ||
        y0 + h > static_cast<int>(c.height))
        return;
    // glGetTexImage has no way to read part of a texture, so the whole image is fetched and the
    // rectangle cut out while writing.
    std::vector<unsigned char> rgba(static_cast<size_t>(c.width) * c.height * 4);
    glBindTexture(GL_TEXTURE_2D, c.textures[c.last_released]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    // With y0 at 0 and a height of 48, row 47 is written first and row 0 last, since a PPM starts
    // at the top. Three of the four bytes are written, which drops the alpha.
    for (int y = y0 + h - 1; y >= y0; --y)  // GL rows run bottom up
        for (int x = x0; x < x0 + w; ++x) std::fwrite(&rgba[(static_cast<size_t>(y) * c.width + x) * 4], 1, 3, f);
    // A failed close can mean data that never reached the disk, so the rename is done only after a
    // good one.
    if (std::fclose(f) == 0) std::rename(tmp.c_str(), (path + ".ppm").c_str());
}

XrResult XRAPI_CALL end_frame(XrSession, const XrFrameEndInfo* info) {
    XRSTUB_ENTER("xrEndFrame");
    Model& s = m();
    if (!s.frame_begun) return XR_ERROR_CALL_ORDER_INVALID;
    s.frame_begun = false;
    ++s.end_frames;
    // Starts at zero, so a frame without layers is recorded with empty rectangles and no
    // swapchain.
    XrStubFrame f{};
    f.display_time = info->displayTime;
    f.layer_count = info->layerCount;
    // Only the first layer is described; layer_count still tells how many were sent.
    if (info->layerCount && info->layers && info->layers[0]) {
        const XrCompositionLayerBaseHeader* l = info->layers[0];
        f.layer_type = l->type;
        if (l->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
            const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(l);
            f.view_count = p->viewCount;
            // The record has room for two eyes. view_count keeps the number sent, so a test can
            // see when it was not two.
            for (uint32_t i = 0; i < p->viewCount && i < 2; ++i) {
                const XrSwapchainSubImage& sub = p->views[i].subImage;
                f.swapchain[i] = key(sub.swapchain);
                f.rect[i][0] = sub.imageRect.offset.x;
                f.rect[i][1] = sub.imageRect.offset.y;
                f.rect[i][2] = sub.imageRect.extent.width;
                f.rect[i][3] = sub.imageRect.extent.height;
            }
        } else if (l->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
            const auto* q = reinterpret_cast<const XrCompositionLayerQuad*>(l);
            f.swapchain[0] = key(q->subImage.swapchain);
            // The offsets of a quad's rectangle are not copied and stay zero.
            f.rect[0][2] = q->subImage.imageRect.extent.width;
            f.rect[0][3] = q->subImage.imageRect.extent.height;
            f.quad_position[0] = q->pose.position.x;
            f.quad_position[1] = q->pose.position.y;
            f.quad_position[2] = q->pose.position.z;
            f.quad_size[0] = q->size.width;
            f.quad_size[1] = q->size.height;
            f.quad_space = key(q->space);
        }
    }
    s.last = f;
    s.have_last = true;
    // A request waits through empty and quad frames until a projection frame with two views
    // arrives, then is cleared so that it writes one pair of images.
    if (!s.dump_path.empty() && f.layer_type == XR_TYPE_COMPOSITION_LAYER_PROJECTION && f.view_count == 2) {
        for (int eye = 0; eye < 2; ++eye) dump_eye(f.swapchain[eye], f.rect[eye], s.dump_path + "-" + std::to_string(eye));
        s.dump_path.clear();
    }
    // After a session's first frame the three events go out in the order a runtime reports them.
    // The model counts as focused at once, while the caller learns of it from its next polls.
    if (!s.ever_ended) {
        s.ever_ended = true;
        push_state(XR_SESSION_STATE_SYNCHRONIZED);
        push_state(XR_SESSION_STATE_VISIBLE);
        push_state(XR_SESSION_STATE_FOCUSED);
        s.state = XR_SESSION_STATE_FOCUSED;
    }
    return XR_SUCCESS;
}

// ---- Dispatch ----
struct Entry {
    const char* name;
    PFN_xrVoidFunction fn;
};
#define XRSTUB_ENTRY(name, fn) {name, reinterpret_cast<PFN_xrVoidFunction>(fn)}
// A name missing here is answered as unsupported, so a new handler needs its line. The cast hides
// the signature, and the compiler will not notice a handler listed under the wrong name.
const Entry k_entries[] = {
    XRSTUB_ENTRY("xrEnumerateInstanceExtensionProperties", enumerate_extensions),
    XRSTUB_ENTRY("xrCreateInstance", create_instance),
    XRSTUB_ENTRY("xrDestroyInstance", destroy_instance),
    XRSTUB_ENTRY("xrGetInstanceProperties", get_instance_properties),
    XRSTUB_ENTRY("xrGetSystem", get_system),
    XRSTUB_ENTRY("xrGetOpenGLGraphicsRequirementsKHR", gl_requirements),
    XRSTUB_ENTRY("xrStringToPath", string_to_path),
    XRSTUB_ENTRY("xrPollEvent", poll_event),
    XRSTUB_ENTRY("xrEnumerateViewConfigurationViews", view_config_views),
    XRSTUB_ENTRY("xrSuggestInteractionProfileBindings", suggest_bindings),
    XRSTUB_ENTRY("xrCreateSession", create_session),
    XRSTUB_ENTRY("xrDestroySession", destroy_session),
    XRSTUB_ENTRY("xrBeginSession", begin_session),
    XRSTUB_ENTRY("xrEndSession", end_session),
    XRSTUB_ENTRY("xrCreateReferenceSpace", create_reference_space),
    XRSTUB_ENTRY("xrDestroySpace", destroy_space),
    XRSTUB_ENTRY("xrCreateActionSet", create_action_set),
    XRSTUB_ENTRY("xrDestroyActionSet", destroy_action_set),
    XRSTUB_ENTRY("xrCreateAction", create_action),
    XRSTUB_ENTRY("xrCreateActionSpace", create_action_space),
    XRSTUB_ENTRY("xrAttachSessionActionSets", attach_action_sets),
    XRSTUB_ENTRY("xrSyncActions", sync_actions),
    XRSTUB_ENTRY("xrGetActionStateVector2f", state_vector2),
    XRSTUB_ENTRY("xrGetActionStateFloat", state_float),
    XRSTUB_ENTRY("xrGetActionStateBoolean", state_boolean),
    XRSTUB_ENTRY("xrGetActionStatePose", state_pose),
    XRSTUB_ENTRY("xrLocateSpace", locate_space),
    XRSTUB_ENTRY("xrEnumerateSwapchainFormats", enumerate_formats),
    XRSTUB_ENTRY("xrCreateSwapchain", create_swapchain),
    XRSTUB_ENTRY("xrDestroySwapchain", destroy_swapchain),
    XRSTUB_ENTRY("xrEnumerateSwapchainImages", enumerate_images),
    XRSTUB_ENTRY("xrAcquireSwapchainImage", acquire_image),
    XRSTUB_ENTRY("xrWaitSwapchainImage", wait_image),
    XRSTUB_ENTRY("xrReleaseSwapchainImage", release_image),
    XRSTUB_ENTRY("xrWaitFrame", wait_frame),
    XRSTUB_ENTRY("xrBeginFrame", begin_frame),
    XRSTUB_ENTRY("xrLocateViews", locate_views),
    XRSTUB_ENTRY("xrEndFrame", end_frame),
};

// The loader reaches every other function of the runtime through this one. It clears the output
// first, so a refused lookup leaves a null pointer behind.
XrResult XRAPI_CALL get_proc(XrInstance instance, const char* name, PFN_xrVoidFunction* out) {
    if (!name || !out) return XR_ERROR_VALIDATION_FAILURE;
    *out = nullptr;
    if (std::strcmp(name, "xrGetInstanceProcAddr") == 0) {
        *out = reinterpret_cast<PFN_xrVoidFunction>(get_proc);
        return XR_SUCCESS;
    }
    for (const Entry& e : k_entries)
        if (std::strcmp(e.name, name) == 0) {
            const bool global = std::strcmp(name, "xrEnumerateInstanceExtensionProperties") == 0 ||
                                std::strcmp(name, "xrCreateInstance") == 0;
            // Before an instance exists only the two functions needed to make one can be looked
            // up, besides this lookup itself.
            if (instance == XR_NULL_HANDLE && !global) return XR_ERROR_HANDLE_INVALID;
            *out = e.fn;
            return XR_SUCCESS;
        }
    return instance == XR_NULL_HANDLE ? XR_ERROR_HANDLE_INVALID : XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace

XRSTUB_EXPORT XrResult xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* info,
                                                          XrNegotiateRuntimeRequest* request) {
    // Version 1 has to lie inside the range the loader offers: 1 to 1 is accepted, 2 to 3 is
    // refused. The type and size checks catch a loader with a different record layout.
    if (!info || !request || info->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
        request->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST ||
        request->structSize != sizeof(XrNegotiateRuntimeRequest) || info->minInterfaceVersion > 1 ||
        info->maxInterfaceVersion < 1)
        return XR_ERROR_INITIALIZATION_FAILED;
    request->runtimeInterfaceVersion = 1;
    request->runtimeApiVersion = XR_CURRENT_API_VERSION;
    request->getInstanceProcAddr = get_proc;
    return XR_SUCCESS;
}

// Puts back the settings, hands and views and empties the log, events and armed failures. Handles,
// the session, paths and the display time stay, so a caller should end its session first if it
// wants a fresh start.
XRSTUB_EXPORT void xrstub_reset() {
    Model& s = m();
    s.opengl = true;
    s.gl_min = XR_MAKE_VERSION(3, 3, 0);
    s.gl_max = XR_MAKE_VERSION(4, 6, 0);
    s.formats = {0x8C43, 0x8058};
    s.view_count = 2;
    s.view_w = 64;
    s.view_h = 48;
    s.should_render = true;
    s.view_flags = 0xF;
    default_views(s);
    s.actions[0].clear();
    s.actions[1].clear();
    s.failures.clear();
    s.log.clear();
    s.events.clear();
    s.end_frames = 0;
    s.have_last = false;
    s.bindings = 0;
}

// The count runs from this call on, not from the last reset, and anything below 1 is taken as 1.
XRSTUB_EXPORT void xrstub_fail(const char* name, int nth, int result) {
    m().failures[name].push_back(Failure{nth < 1 ? 1 : nth, static_cast<XrResult>(result)});
}

XRSTUB_EXPORT int xrstub_calls(const char* name) {
    const std::string& log = m().log;
    // Matching the newline as well keeps "xrCreateAction" from also counting "xrCreateActionSet"
    // and "xrCreateActionSpace". The check on the character before does the same for the start of
    // a name.
    const std::string line = std::string(name) + "\n";
    int n = 0;
    for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size())
        if (at == 0 || log[at - 1] == '\n') ++n;
    return n;
}

// The pointer goes into the live log and may dangle after the next logged call or a reset; copy
// the text to keep it.
XRSTUB_EXPORT const char* xrstub_log() { return m().log.c_str(); }
XRSTUB_EXPORT void xrstub_set_extensions(int opengl) { m().opengl = opengl != 0; }
XRSTUB_EXPORT void xrstub_set_gl_range(uint64_t min_version, uint64_t max_version) {
    m().gl_min = min_version;
    m().gl_max = max_version;
}
XRSTUB_EXPORT void xrstub_set_formats(const int64_t* formats, int count) {
    // A count of zero or less leaves an empty list, so a runtime with no formats can be imitated.
    m().formats.assign(formats, formats + (count > 0 ? count : 0));
}
XRSTUB_EXPORT void xrstub_set_view_count(int count) { m().view_count = count; }
XRSTUB_EXPORT void xrstub_set_view_size(int width, int height) {
    m().view_w = static_cast<uint32_t>(width > 0 ? width : 1);
    m().view_h = static_cast<uint32_t>(height > 0 ? height : 1);
}
XRSTUB_EXPORT void xrstub_set_should_render(int on) { m().should_render = on != 0; }
// Queues the event and changes the model's state at once. After a push of any state but FOCUSED,
// xrSyncActions answers not focused even before the caller has polled the event.
XRSTUB_EXPORT void xrstub_push_state(int state) {
    push_state(static_cast<XrSessionState>(state));
    m().state = static_cast<XrSessionState>(state);
}
XRSTUB_EXPORT void xrstub_push_instance_loss() {
    XrEventDataBuffer ev{};
    auto* il = reinterpret_cast<XrEventDataInstanceLossPending*>(&ev);
    il->type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
    // The loss is dated at the current display time, so it is already due when the event is
    // polled.
    il->lossTime = m().display_time;
    m().events.push_back(ev);
}
XRSTUB_EXPORT void xrstub_push_space_change(int64_t change_time) {
    XrEventDataBuffer ev{};
    auto* rc = reinterpret_cast<XrEventDataReferenceSpaceChangePending*>(&ev);
    rc->type = XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING;
    rc->session = m().session;
    rc->referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    rc->changeTime = change_time;
    // No new pose comes with the change, so the pose field stays zero and is not to be used.
    rc->poseValid = XR_FALSE;
    m().events.push_back(ev);
}
// The quaternion comes in the order x, y, z, w. An eye other than 0 or 1 is ignored.
XRSTUB_EXPORT void xrstub_set_view(int eye, const float q[4], const float p[3]) {
    if (eye < 0 || eye > 1) return;
    m().views[eye].orientation = XrQuaternionf{q[0], q[1], q[2], q[3]};
    m().views[eye].position = XrVector3f{p[0], p[1], p[2]};
}
// Angles are in radians from the view axis, so left and down are normally negative.
XRSTUB_EXPORT void xrstub_set_fov(int eye, float left, float right, float up, float down) {
    if (eye >= 0 && eye < 2) m().fov[eye] = XrFovf{left, right, up, down};
}
XRSTUB_EXPORT void xrstub_set_view_flags(uint64_t flags) { m().view_flags = flags; }
// Flags are handed back unchanged by xrLocateSpace, while active is what xrGetActionStatePose
// reports, so the two can be set to disagree.
XRSTUB_EXPORT void xrstub_set_hand(int hand, int kind, int active, uint64_t flags, const float q[4], const float p[3]) {
    if (hand < 0 || hand > 1 || kind < 0 || kind > 1) return;
    HandPose& h = m().hands[hand][kind];
    h.active = active;
    h.flags = flags;
    h.pose.orientation = XrQuaternionf{q[0], q[1], q[2], q[3]};
    h.pose.position = XrVector3f{p[0], p[1], p[2]};
}
// Replaces an earlier value for the same name and hand. The name has to be the one given to
// xrCreateAction, as that is how value_of looks it up.
XRSTUB_EXPORT void xrstub_set_action(const char* action, int hand, int active, float x, float y) {
    if (hand < 0 || hand > 1) return;
    m().actions[hand][action] = ActionValue{active, x, y};
}
XRSTUB_EXPORT int xrstub_last_frame(XrStubFrame* out) {
    // Until a frame has ended since the last reset the result is 0 and out is left as it was.
    if (!m().have_last || !out) return 0;
    *out = m().last;
    return 1;
}
// Counts only frames that were accepted. Calls refused for their order or by an injected failure
// show in xrstub_calls alone.
XRSTUB_EXPORT int xrstub_end_frames() { return m().end_frames; }
XRSTUB_EXPORT int xrstub_bindings_suggested() { return m().bindings; }
XRSTUB_EXPORT uint64_t xrstub_view_space() {
    // The map is sorted by handle, so with several VIEW spaces the oldest one still alive is
    // returned. 0 means there is none.
    for (const auto& [k, type] : m().ref_spaces)
        if (type == XR_REFERENCE_SPACE_TYPE_VIEW) return k;
    return 0;
}
XRSTUB_EXPORT int xrstub_read_image(int eye, unsigned char* out, int size) {
    if (eye < 0 || eye > 1 || !out) return 0;
    auto it = m().chains.find(m().eye_chain[eye]);
    // An empty eye slot holds 0, which is no swapchain's key, so it ends here too.
    if (it == m().chains.end() || it->second.last_released < 0 || !it->second.made) return 0;
    const Swapchain& c = it->second;
    // The whole image is copied as four bytes a pixel: 64 by 48 needs 12,288 bytes. Rows come
    // bottom up, as GL stores them, unlike the PPM files.
    if (size < static_cast<int>(c.width * c.height * 4)) return 0;
    glBindTexture(GL_TEXTURE_2D, c.textures[c.last_released]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 1;
}
