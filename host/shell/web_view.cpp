#include "host/shell/web_view.h"

#include "engine/text/base64.h"
#include "host/app_identity.h"
#include "host/channel/wire.h"
#include "host/shell/app_scheme.h"
#include "host/shell/bridge_script.h"
#include "platform/identity.h"
#include "platform/memory/gobject_ptr.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quorvello::host::shell {
namespace {

using platform::adopt;
using platform::GObjectPtr;

constexpr const char *kCommandHandler = "quorvello";
constexpr const char *kLogHandler = "quorvelloLog";

struct ChannelBinding {
    WebKitWebView *view;
    const channel::Dispatcher *dispatcher;
};

bool is_app_address(const char *uri) {
    return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
}

/// Where one answer goes. Released on the main thread only, where WebKit objects may be used.
struct ReplyTarget {
    ReplyTarget(WebKitScriptMessageReply *message_reply, JSCContext *message_context)
        : reply(webkit_script_message_reply_ref(message_reply)),
          context(JSC_CONTEXT(g_object_ref(message_context))) {}
    ReplyTarget(const ReplyTarget &) = delete;
    ReplyTarget &operator=(const ReplyTarget &) = delete;
    ~ReplyTarget() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    WebKitScriptMessageReply *reply;
    JSCContext *context;
};

struct Delivery {
    std::unique_ptr<ReplyTarget> target;
    std::string text;
    channel::AnswerExtras extras;
};

Delivery make_delivery(std::unique_ptr<ReplyTarget> target, channel::CommandResult result) {
    Delivery delivery{std::move(target), {}, {}};
    nlohmann::json answer;
    if (result) {
        channel::wire_large_values(*result, delivery.extras);
        answer["ok"] = std::move(*result);
    } else {
        answer["error"] = std::move(result.error());
    }
    delivery.text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return delivery;
}

/// A JavaScript string of UTF-8 `text`, NUL characters included.
GObjectPtr<JSCValue> string_value(JSCContext *context, std::string_view text) {
    GBytes *bytes = g_bytes_new_static(text.data(), text.size());
    auto value = adopt(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    return value;
}

/// The reply value: the answer's JSON text alone, or, when it has large values, an array of
/// the text followed by each value: a byte array in base64, a string as it is. A reply's
/// strings are its fastest carrier (typed arrays do not survive it), and apart from the text
/// they skip JSON parsing.
GObjectPtr<JSCValue> reply_value(JSCContext *context, Delivery &delivery) {
    auto text = adopt(jsc_value_new_string(context, delivery.text.c_str()));
    if (delivery.extras.empty()) {
        return text;
    }
    auto array = adopt(jsc_value_new_array(context, G_TYPE_NONE));
    jsc_value_object_set_property_at_index(array.get(), 0, text.get());
    guint index = 1;
    for (auto &extra : delivery.extras) {
        GObjectPtr<JSCValue> value;
        if (auto *buffer = std::get_if<std::vector<std::uint8_t>>(&extra)) {
            value = string_value(
                context, text::encode_base64(std::string_view(
                             reinterpret_cast<const char *>(buffer->data()), buffer->size())));
        } else {
            value = string_value(context, std::get<std::string>(extra));
        }
        extra = {};
        jsc_value_object_set_property_at_index(array.get(), index++, value.get());
    }
    return array;
}

/// Safe from any thread: the answer is handed to the page from the main loop.
void deliver(std::unique_ptr<ReplyTarget> target, channel::CommandResult result) {
    auto delivery = std::make_unique<Delivery>(make_delivery(std::move(target), std::move(result)));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto &pending = *static_cast<Delivery *>(data);
            auto value = reply_value(pending.target->context, pending);
            webkit_script_message_reply_return_value(pending.target->reply, value.get());
            return G_SOURCE_REMOVE;
        },
        delivery.release(),
        [](gpointer data) { std::unique_ptr<Delivery>(static_cast<Delivery *>(data)); });
}

/// A value's UTF-8 text, NUL characters included.
std::string string_of(JSCValue *value) {
    GBytes *bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) {
        return {};
    }
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    std::string text(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

/// The call's JSON value (discarded when it is not JSON). A call with large values is an array
/// of its JSON text and one string per large value, which go to `extras`.
nlohmann::json parse_call(JSCValue *message, std::vector<std::string> &extras) {
    if (!jsc_value_is_array(message)) {
        return nlohmann::json::parse(string_of(message), nullptr, false);
    }
    auto length = adopt(jsc_value_object_get_property(message, "length"));
    const auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
    std::string text;
    for (guint index = 0; index < count; ++index) {
        auto element = adopt(jsc_value_object_get_property_at_index(message, index));
        if (!jsc_value_is_string(element.get())) {
            return nlohmann::json::value_t::discarded;
        }
        if (index == 0) {
            text = string_of(element.get());
        } else {
            extras.push_back(string_of(element.get()));
        }
    }
    return nlohmann::json::parse(text, nullptr, false);
}

gboolean on_command(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                    gpointer user_data) {
    const auto &binding = *static_cast<const ChannelBinding *>(user_data);
    auto target = std::make_unique<ReplyTarget>(reply, jsc_value_get_context(message));

    // Commands come only from our own pages, never from a page navigated elsewhere.
    if (!is_app_address(webkit_web_view_get_uri(binding.view))) {
        deliver(std::move(target),
                std::unexpected("Commands are accepted only from Quorvello's own pages."));
        return TRUE;
    }
    std::vector<std::string> extras;
    nlohmann::json call = parse_call(message, extras);
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        deliver(std::move(target), std::unexpected("The command message is malformed."));
        return TRUE;
    }
    nlohmann::json arguments =
        call.contains("args") ? std::move(call["args"]) : nlohmann::json::object();
    if (!channel::unwire_call_values(arguments, extras)) {
        deliver(std::move(target), std::unexpected("The command message is malformed."));
        return TRUE;
    }
    // The reply is called once; it hands its target on so that no worker thread is left
    // holding a WebKit reference. A shared_ptr keeps the callable copyable.
    auto shared_target = std::make_shared<std::unique_ptr<ReplyTarget>>(std::move(target));
    binding.dispatcher->dispatch(call["cmd"].get_ref<const std::string &>(), std::move(arguments),
                                 [shared_target](channel::CommandResult result) {
                                     deliver(std::move(*shared_target), std::move(result));
                                 });
    return TRUE;
}

void on_page_log(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer) {
    char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::fprintf(stderr, "quorvello page %s\n", text != nullptr ? text : "");
    g_free(text);
}

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The page never leaves the app and never opens windows; links go through host commands.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_app_address(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

WebKitWebView *on_create_automation_view(WebKitAutomationSession *, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext *, WebKitAutomationSession *session, gpointer view) {
    WebKitApplicationInfo *info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quorvello");
    webkit_application_info_set_version(info, platform::kVersionMajor, platform::kVersionMinor,
                                        platform::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), view);
}

GObjectPtr<WebKitUserContentManager> create_content_manager(ChannelBinding *binding) {
    auto manager = adopt(webkit_user_content_manager_new());
    WebKitUserScript *bridge =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), bridge);
    webkit_user_script_unref(bridge);

    g_signal_connect(manager.get(), "script-message-with-reply-received::quorvello",
                     G_CALLBACK(on_command), binding);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager.get(), kCommandHandler, nullptr);
    g_signal_connect(manager.get(), "script-message-received::quorvelloLog",
                     G_CALLBACK(on_page_log), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager.get(), kLogHandler);
    return manager;
}

} // namespace

GtkWidget *create_web_view(const WebViewOptions &options) {
    auto data_manager =
        options.data_directory.empty()
            ? adopt(webkit_website_data_manager_new_ephemeral())
            : adopt(webkit_website_data_manager_new(
                  "base-data-directory", options.data_directory.c_str(), "base-cache-directory",
                  options.cache_directory.empty() ? nullptr : options.cache_directory.c_str(),
                  nullptr));
    // The context lives as long as the process: the view holds its reference.
    auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    register_app_scheme(context.get(), *options.assets);
    const bool automated = options.automation == Automation::On;
    webkit_web_context_set_automation_allowed(context.get(), automated);

    auto binding = std::make_unique<ChannelBinding>(ChannelBinding{nullptr, options.dispatcher});
    auto content_manager = create_content_manager(binding.get());
    auto settings = adopt(webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr));

    GtkWidget *widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                     content_manager.get(), "settings", settings.get(),
                     "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    WebKitWebView *view = WEBKIT_WEB_VIEW(widget);
    binding->view = view;
    // The view owns the binding its message handlers point to.
    g_object_set_data_full(G_OBJECT(view), "quorvello-channel", binding.release(),
                           [](gpointer data) {
                               std::unique_ptr<ChannelBinding>(static_cast<ChannelBinding *>(data));
                           });

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    if (automated) {
        g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                         view);
    }
    webkit_web_view_load_uri(view,
                             (std::string(kAppOrigin) + "/" + std::string(kEntryPage)).c_str());
    return widget;
}

namespace {

/// A view that may go away while events to it wait for the main loop.
class WeakView {
public:
    explicit WeakView(WebKitWebView *view) { g_weak_ref_init(&m_ref, view); }
    ~WeakView() { g_weak_ref_clear(&m_ref); }
    WeakView(const WeakView &) = delete;
    WeakView &operator=(const WeakView &) = delete;

    /// A strong reference to the view, or null once it is gone.
    [[nodiscard]] GObjectPtr<WebKitWebView> get() {
        return adopt(static_cast<WebKitWebView *>(g_weak_ref_get(&m_ref)));
    }

private:
    GWeakRef m_ref;
};

struct PendingEvent {
    std::shared_ptr<WeakView> view;
    std::string script;
};

void send_event(std::shared_ptr<WeakView> view, std::string_view event,
                const nlohmann::json &payload) {
    // Invalid UTF-8 in a payload becomes U+FFFD rather than stopping the event.
    const auto dump = [](const nlohmann::json &value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    auto pending = std::make_unique<PendingEvent>(
        PendingEvent{std::move(view), "window.__quorvello && window.__quorvello.dispatchEvent(" +
                                          dump(nlohmann::json(std::string(event))) + ", " +
                                          dump(payload) + ");"});
    // Runs at once on the main thread, otherwise from the main loop: WebKit is used there only.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto &waiting = *static_cast<PendingEvent *>(data);
            if (auto target = waiting.view->get()) {
                webkit_web_view_evaluate_javascript(target.get(), waiting.script.c_str(), -1,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
            }
            return G_SOURCE_REMOVE;
        },
        pending.release(),
        [](gpointer data) { std::unique_ptr<PendingEvent>(static_cast<PendingEvent *>(data)); });
}

} // namespace

void emit_event(WebKitWebView *view, std::string_view event, const nlohmann::json &payload) {
    send_event(std::make_shared<WeakView>(view), event, payload);
}

EventSender event_sender(WebKitWebView *view) {
    return [weak = std::make_shared<WeakView>(view)](std::string_view event,
                                                     const nlohmann::json &payload) {
        send_event(weak, event, payload);
    };
}

} // namespace quorvello::host::shell
