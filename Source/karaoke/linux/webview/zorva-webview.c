/* zorva-webview: hosts one WebKit2GTK view for Zorva Studio.
 *
 *   zorva-webview --run [--width W] [--height H]
 *
 * Page-runner mode: a window of the given size on the current display. Commands arrive
 * on standard input, one JSON object per line; each gets one reply line on standard
 * output with the same "id":
 *
 *   {"id":1,"cmd":"load","url":"http://127.0.0.1:17890/"}   -> {"id":1,"ok":true} once loaded
 *   {"id":2,"cmd":"eval","script":"document.title"}          -> {"id":2,"ok":true,"result":<JSON>}
 *   {"id":3,"cmd":"snapshot","path":"/tmp/x.png"}            -> {"id":3,"ok":true} once written
 *   {"id":4,"cmd":"resize","width":800,"height":600}         -> {"id":4,"ok":true}
 *   {"id":5,"cmd":"quit"}                                    -> {"id":5,"ok":true}, then exits
 *
 * Failures answer {"id":N,"ok":false,"error":"..."}. Only http: and https: addresses on
 * the loopback host and about:blank are loaded. The view runs without GPU acceleration
 * and with an ephemeral data store, so nothing it loads is kept on disk. End of input
 * quits.
 *
 *   zorva-webview --embed --data DIR --site ORIGIN --script FILE
 *
 * Embedded mode, for the karaoke window: the view lives in a GtkPlug whose window id the
 * ready line carries ({"id":0,"ok":true,"ready":true,"plug":N}); the program embeds it.
 * Sign-in and page storage persist in DIR. The script in FILE is injected at document
 * start into the top frame of the site's pages only (ORIGIN is "scheme://host[:port]"),
 * after a shim that gives it window.__JUCE__.backend.emitEvent. The shim hands each event
 * to a relay script that runs in a script world of its own, injected into the same top
 * frames; only that world can post to the helper, so frames inside the page (another
 * site's iframe, say) cannot send events at all. Each event arrives as
 * {"event":"message","origin":"<top-level document's origin>","data":"<[name, payload] as
 * JSON text>"}; a web process that ends is reported as {"event":"crashed"}. Besides the
 * commands above, "run" evaluates a script without a reply and "back", "reload" and
 * "stop" act on the page; any http: or https: address loads. The helper ends with the
 * program that started it.
 */
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <unistd.h>
#include <sys/prctl.h>

typedef struct
{
    GtkWidget* window;
    WebKitWebView* view;
    gint64 loadId; /* the load command waiting for its page, or -1 */
    GString* input;
    gboolean embedded;
    /* The origin of the document in the view: set when a load commits, cleared when one
     * starts. The view's address changes as soon as a navigation starts, while the
     * document being left still runs and may still send events: those go out without an
     * origin (the program drops them), never with the next page's. */
    char* committedOrigin;
} Runner;

/* The script world of the message handler and its relay, and the DOM event that carries
 * the bridge's events from the page's world to the relay. */
#define BRIDGE_WORLD "zorva-bridge"
#define BRIDGE_EVENT "zorva-bridge-event"

/* Longest event text passed on to the program. */
#define MAX_EVENT_BYTES (1024 * 1024)

/* ---- a small reader for flat JSON objects (string and number values) ---------------- */

typedef struct
{
    char* keys[8];
    char* values[8]; /* strings unescaped; numbers as written */
    int count;
} Command;

static void commandFree (Command* c)
{
    for (int i = 0; i < c->count; ++i)
    {
        g_free (c->keys[i]);
        g_free (c->values[i]);
    }
    c->count = 0;
}

/* A place in one command line. Every read goes through peekAt, which gives 0 at and past
 * the end of the line, so a line cut short anywhere (even inside an escape) is never read
 * beyond its end. */
typedef struct
{
    const char* p;
    const char* end;
} LineReader;

static char peekAt (const LineReader* c, size_t ahead)
{
    return (size_t) (c->end - c->p) > ahead ? c->p[ahead] : 0;
}

static void skipSpace (LineReader* c)
{
    for (char ch = peekAt (c, 0); ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; ch = peekAt (c, 0))
        ++c->p;
}

/* The four hex digits `ahead` bytes on as a number; -1 when they are not all there. */
static long hexAt (const LineReader* c, size_t ahead)
{
    long value = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        const int digit = g_ascii_xdigit_value (peekAt (c, ahead + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

/* Reads a JSON string at the cursor (just after the opening quote) and steps past its
 * closing quote; NULL on a malformed one. A NUL byte counts as malformed. */
static char* readString (LineReader* c)
{
    GString* out = g_string_new (NULL);
    for (;;)
    {
        const char ch = peekAt (c, 0);
        if (ch == '"')
            break;
        if (ch == 0)
        {
            g_string_free (out, TRUE);
            return NULL;
        }
        if (ch != '\\')
        {
            g_string_append_c (out, ch);
            ++c->p;
            continue;
        }
        const char escape = peekAt (c, 1);
        char plain = 0;
        switch (escape)
        {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default:
                g_string_free (out, TRUE);
                return NULL;
        }
        if (plain != 0)
        {
            g_string_append_c (out, plain);
            c->p += 2;
            continue;
        }
        const long unit = hexAt (c, 2);
        if (unit < 0)
        {
            g_string_free (out, TRUE);
            return NULL;
        }
        c->p += 6;
        gunichar code = (gunichar) unit;
        /* A high surrogate joins the low one of a following escape; alone, it is
         * replaced like any other lone surrogate. */
        if (unit >= 0xd800 && unit <= 0xdbff && peekAt (c, 0) == '\\' && peekAt (c, 1) == 'u')
        {
            const long low = hexAt (c, 2);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                code = 0x10000 + (((gunichar) unit - 0xd800) << 10) + ((gunichar) low - 0xdc00);
                c->p += 6;
            }
        }
        if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
            code = 0xfffd;
        g_string_append_unichar (out, code);
    }
    ++c->p;
    return g_string_free (out, FALSE);
}

/* Parses one command line of `length` bytes. */
static gboolean parseCommand (const char* line, size_t length, Command* c)
{
    c->count = 0;
    LineReader at = { line, line + length };
    skipSpace (&at);
    if (peekAt (&at, 0) != '{')
        return FALSE;
    ++at.p;
    skipSpace (&at);
    if (peekAt (&at, 0) == '}')
        return TRUE;
    for (;;)
    {
        if (peekAt (&at, 0) != '"' || c->count >= 8)
            return FALSE;
        ++at.p;
        char* key = readString (&at);
        if (key == NULL)
            return FALSE;
        skipSpace (&at);
        if (peekAt (&at, 0) != ':')
        {
            g_free (key);
            return FALSE;
        }
        ++at.p;
        skipSpace (&at);
        char* value = NULL;
        if (peekAt (&at, 0) == '"')
        {
            ++at.p;
            value = readString (&at);
        }
        else
        {
            const char* start = at.p;
            for (char ch = peekAt (&at, 0); ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E' || g_ascii_isdigit (ch);
                 ch = peekAt (&at, 0))
                ++at.p;
            if (at.p > start)
                value = g_strndup (start, (gsize) (at.p - start));
        }
        if (value == NULL)
        {
            g_free (key);
            return FALSE;
        }
        c->keys[c->count] = key;
        c->values[c->count] = value;
        ++c->count;
        skipSpace (&at);
        const char next = peekAt (&at, 0);
        if (next == '}')
            return TRUE;
        if (next != ',')
            return FALSE;
        ++at.p;
        skipSpace (&at);
    }
}

static const char* commandGet (const Command* c, const char* key)
{
    for (int i = 0; i < c->count; ++i)
        if (strcmp (c->keys[i], key) == 0)
            return c->values[i];
    return NULL;
}

/* ---- replies -------------------------------------------------------------------------- */

static void appendJsonString (GString* out, const char* text)
{
    g_string_append_c (out, '"');
    for (const unsigned char* p = (const unsigned char*) text; *p; ++p)
    {
        if (*p == '"' || *p == '\\')
        {
            g_string_append_c (out, '\\');
            g_string_append_c (out, (char) *p);
        }
        else if (*p < 0x20)
            g_string_append_printf (out, "\\u%04x", *p);
        else
            g_string_append_c (out, (char) *p);
    }
    g_string_append_c (out, '"');
}

static void reply (gint64 id, gboolean ok, const char* error, const char* resultJson)
{
    GString* out = g_string_new (NULL);
    g_string_append_printf (out, "{\"id\":%" G_GINT64_FORMAT ",\"ok\":%s", id, ok ? "true" : "false");
    if (error != NULL)
    {
        g_string_append (out, ",\"error\":");
        appendJsonString (out, error);
    }
    if (resultJson != NULL)
    {
        g_string_append (out, ",\"result\":");
        g_string_append (out, resultJson);
    }
    g_string_append (out, "}\n");
    fwrite (out->str, 1, out->len, stdout);
    fflush (stdout);
    g_string_free (out, TRUE);
}

/* ---- commands ------------------------------------------------------------------------- */

typedef struct
{
    gint64 id;
    char* path;
} PendingSnapshot;

/* The page runner opens only pages of this machine's own servers; the embedded page may
 * go anywhere on the web, but only over http: and https:. Both open the empty page. */
static gboolean allowedUrl (const char* url, gboolean anyHost)
{
    if (strcmp (url, "about:blank") == 0)
        return TRUE;
    GUri* uri = g_uri_parse (url, G_URI_FLAGS_NONE, NULL);
    if (uri == NULL)
        return FALSE;
    const char* scheme = g_uri_get_scheme (uri);
    const char* host = g_uri_get_host (uri);
    gboolean ok = scheme != NULL && host != NULL && *host != 0
               && (g_ascii_strcasecmp (scheme, "http") == 0 || g_ascii_strcasecmp (scheme, "https") == 0)
               && (anyHost || strcmp (host, "127.0.0.1") == 0 || g_ascii_strcasecmp (host, "localhost") == 0);
    g_uri_unref (uri);
    return ok;
}

/* "scheme://host[:port]" of an address, lower case; NULL without one. */
static char* originOf (const char* url)
{
    if (url == NULL)
        return NULL;
    GUri* uri = g_uri_parse (url, G_URI_FLAGS_NONE, NULL);
    if (uri == NULL)
        return NULL;
    char* result = NULL;
    const char* scheme = g_uri_get_scheme (uri);
    const char* host = g_uri_get_host (uri);
    if (scheme != NULL && host != NULL && *host != 0)
    {
        int port = g_uri_get_port (uri);
        char* joined = port > 0 ? g_strdup_printf ("%s://%s:%d", scheme, host, port) : g_strdup_printf ("%s://%s", scheme, host);
        result = g_ascii_strdown (joined, -1);
        g_free (joined);
    }
    g_uri_unref (uri);
    return result;
}

static void onScriptMessage (WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer data)
{
    Runner* r = data;
    JSCValue* value = webkit_javascript_result_get_js_value (message);
    if (value == NULL || ! jsc_value_is_string (value))
        return;
    char* text = jsc_value_to_string (value);
    if (text == NULL)
        return;
    if (strlen (text) <= MAX_EVENT_BYTES)
    {
        GString* out = g_string_new ("{\"event\":\"message\",\"origin\":");
        appendJsonString (out, r->committedOrigin != NULL ? r->committedOrigin : "");
        g_string_append (out, ",\"data\":");
        appendJsonString (out, text);
        g_string_append (out, "}\n");
        fwrite (out->str, 1, out->len, stdout);
        fflush (stdout);
        g_string_free (out, TRUE);
    }
    g_free (text);
}

static void onWebProcessEnded (WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    fputs ("{\"event\":\"crashed\"}\n", stdout);
    fflush (stdout);
}

static void onEvaluated (GObject* source, GAsyncResult* result, gpointer data)
{
    gint64 id = GPOINTER_TO_SIZE (data);
    GError* error = NULL;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error);
    if (value == NULL)
    {
        reply (id, FALSE, error != NULL ? error->message : "script failed", NULL);
        g_clear_error (&error);
        return;
    }
    char* json = jsc_value_is_undefined (value) ? NULL : jsc_value_to_json (value, 0);
    reply (id, TRUE, NULL, json != NULL ? json : "null");
    g_free (json);
    g_object_unref (value);
}

static void onSnapshot (GObject* source, GAsyncResult* result, gpointer data)
{
    PendingSnapshot* pending = data;
    GError* error = NULL;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish (WEBKIT_WEB_VIEW (source), result, &error);
    if (surface == NULL)
    {
        reply (pending->id, FALSE, error != NULL ? error->message : "no snapshot", NULL);
        g_clear_error (&error);
    }
    else
    {
        cairo_status_t status = cairo_surface_write_to_png (surface, pending->path);
        reply (pending->id, status == CAIRO_STATUS_SUCCESS, status == CAIRO_STATUS_SUCCESS ? NULL : "could not write the picture", NULL);
        cairo_surface_destroy (surface);
    }
    g_free (pending->path);
    g_free (pending);
}

static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    Runner* r = data;
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
    {
        g_free (r->committedOrigin);
        r->committedOrigin = event == WEBKIT_LOAD_COMMITTED ? originOf (webkit_web_view_get_uri (view)) : NULL;
    }
    if (event == WEBKIT_LOAD_FINISHED && r->loadId >= 0)
    {
        gint64 id = r->loadId;
        r->loadId = -1;
        reply (id, TRUE, NULL, NULL);
    }
}

static gboolean onLoadFailed (WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data)
{
    Runner* r = data;
    if (r->loadId >= 0)
    {
        gint64 id = r->loadId;
        r->loadId = -1;
        reply (id, FALSE, error != NULL ? error->message : "load failed", NULL);
    }
    return TRUE;
}

static void runCommand (Runner* r, const char* line, size_t length)
{
    Command c;
    if (! parseCommand (line, length, &c))
    {
        commandFree (&c);
        reply (-1, FALSE, "malformed command", NULL);
        return;
    }
    const char* idText = commandGet (&c, "id");
    const char* cmd = commandGet (&c, "cmd");
    gint64 id = idText != NULL ? g_ascii_strtoll (idText, NULL, 10) : -1;

    if (cmd == NULL)
        reply (id, FALSE, "no command", NULL);
    else if (strcmp (cmd, "load") == 0)
    {
        const char* url = commandGet (&c, "url");
        if (url == NULL || ! allowedUrl (url, r->embedded))
            reply (id, FALSE, "address not allowed", NULL);
        else
        {
            if (r->loadId >= 0)
                reply (r->loadId, FALSE, "replaced by another load", NULL);
            r->loadId = id;
            webkit_web_view_load_uri (r->view, url);
        }
    }
    else if (strcmp (cmd, "eval") == 0)
    {
        const char* script = commandGet (&c, "script");
        if (script == NULL)
            reply (id, FALSE, "no script", NULL);
        else
            webkit_web_view_evaluate_javascript (r->view, script, -1, NULL, NULL, NULL, onEvaluated, GSIZE_TO_POINTER ((gsize) id));
    }
    else if (strcmp (cmd, "run") == 0)
    {
        const char* script = commandGet (&c, "script");
        if (script != NULL)
            webkit_web_view_evaluate_javascript (r->view, script, -1, NULL, NULL, NULL, NULL, NULL);
    }
    else if (strcmp (cmd, "back") == 0)
        webkit_web_view_go_back (r->view);
    else if (strcmp (cmd, "reload") == 0)
        webkit_web_view_reload (r->view);
    else if (strcmp (cmd, "stop") == 0)
        webkit_web_view_stop_loading (r->view);
    else if (strcmp (cmd, "snapshot") == 0)
    {
        const char* path = commandGet (&c, "path");
        if (path == NULL || ! g_path_is_absolute (path))
            reply (id, FALSE, "no absolute path", NULL);
        else
        {
            PendingSnapshot* pending = g_new0 (PendingSnapshot, 1);
            pending->id = id;
            pending->path = g_strdup (path);
            webkit_web_view_get_snapshot (r->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL, onSnapshot, pending);
        }
    }
    else if (strcmp (cmd, "resize") == 0)
    {
        const char* w = commandGet (&c, "width");
        const char* h = commandGet (&c, "height");
        int width = w != NULL ? atoi (w) : 0, height = h != NULL ? atoi (h) : 0;
        if (width < 50 || height < 50 || width > 8000 || height > 8000)
            reply (id, FALSE, "size out of range", NULL);
        else
        {
            gtk_window_resize (GTK_WINDOW (r->window), width, height);
            reply (id, TRUE, NULL, NULL);
        }
    }
    else if (strcmp (cmd, "quit") == 0)
    {
        reply (id, TRUE, NULL, NULL);
        gtk_main_quit();
    }
    else
        reply (id, FALSE, "unknown command", NULL);
    commandFree (&c);
}

static gboolean onInput (GIOChannel* channel, GIOCondition condition, gpointer data)
{
    Runner* r = data;
    char buffer[4096];
    gsize got = 0;
    GIOStatus status = g_io_channel_read_chars (channel, buffer, sizeof (buffer), &got, NULL);
    if (got > 0)
        g_string_append_len (r->input, buffer, (gssize) got);

    char* newline;
    while ((newline = memchr (r->input->str, '\n', r->input->len)) != NULL)
    {
        gsize length = (gsize) (newline - r->input->str);
        char* line = g_strndup (r->input->str, length);
        g_string_erase (r->input, 0, (gssize) length + 1);
        LineReader blank = { line, line + length };
        skipSpace (&blank);
        if (blank.p != blank.end)
            runCommand (r, line, length);
        g_free (line);
    }
    /* A command longer than 4 MiB is not one of ours. */
    if (r->input->len > 4 * 1024 * 1024)
        g_string_truncate (r->input, 0);

    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR || (condition & (G_IO_HUP | G_IO_ERR)) != 0)
    {
        gtk_main_quit();
        return FALSE;
    }
    return TRUE;
}

static const char* argText (int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp (argv[i], name) == 0)
            return argv[i + 1];
    return NULL;
}

static int argValue (int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp (argv[i], name) == 0)
            return atoi (argv[i + 1]);
    return fallback;
}

int main (int argc, char** argv)
{
    gboolean run = FALSE, embed = FALSE;
    for (int i = 1; i < argc; ++i)
    {
        run = run || strcmp (argv[i], "--run") == 0;
        embed = embed || strcmp (argv[i], "--embed") == 0;
    }
    const char* dataDir = argText (argc, argv, "--data");
    const char* site = argText (argc, argv, "--site");
    const char* scriptFile = argText (argc, argv, "--script");
    if (! run && ! (embed && dataDir != NULL && site != NULL && scriptFile != NULL))
    {
        fprintf (stderr, "usage: zorva-webview --run [--width W] [--height H]\n"
                         "       zorva-webview --embed --data DIR --site ORIGIN --script FILE\n");
        return 2;
    }
    if (embed)
    {
        /* The helper ends with the program that started it. */
        const pid_t parent = getppid();
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0;
    }

    /* No GPU on these machines: software rendering only. */
    g_setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv ("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv ("LIBGL_ALWAYS_SOFTWARE", "1", TRUE);

    if (embed)
        gdk_set_allowed_backends ("x11");   /* the window is embedded through XEmbed */
    if (! gtk_init_check (&argc, &argv))
    {
        fprintf (stderr, "zorva-webview: no display\n");
        return 3;
    }

    int width = CLAMP (argValue (argc, argv, "--width", 1280), 50, 8000);
    int height = CLAMP (argValue (argc, argv, "--height", 720), 50, 8000);

    Runner runner = { 0 };
    runner.loadId = -1;
    runner.input = g_string_new (NULL);
    runner.embedded = embed;

    char* script = NULL;
    if (embed && ! g_file_get_contents (scriptFile, &script, NULL, NULL))
    {
        fprintf (stderr, "zorva-webview: cannot read the script\n");
        return 4;
    }

    WebKitWebsiteDataManager* data;
    if (embed)
    {
        char* base = g_build_filename (dataDir, "data", NULL);
        char* cache = g_build_filename (dataDir, "cache", NULL);
        data = webkit_website_data_manager_new ("base-data-directory", base, "base-cache-directory", cache, NULL);
        g_free (base);
        g_free (cache);
    }
    else
        data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager (data);
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (embed)
    {
        /* The singer picks every song in the window's panel, so the site's player may start
         * it with its sound; WebKit's default lets it start only muted, which pauses it. */
        WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies ("autoplay", WEBKIT_AUTOPLAY_ALLOW, NULL);
        runner.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies", policies, NULL));
        g_object_unref (policies);
    }
    else
        runner.view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_context (context));

    WebKitSettings* settings = webkit_web_view_get_settings (runner.view);
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);

    if (embed)
    {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager (runner.view);
        /* The message handler lives in a script world of its own, which only our relay
         * script below runs in: frames inside the page (other sites' iframes) run in the
         * page's world and cannot reach it. */
        webkit_user_content_manager_register_script_message_handler_in_world (manager, "zorva", BRIDGE_WORLD);
        g_signal_connect (manager, "script-message-received::zorva", G_CALLBACK (onScriptMessage), &runner);
        /* The bridge itself runs in the page's world (it calls the site's player), so its
         * events go to the relay as DOM events on the top frame's own document, which no
         * frame of another origin can reach. */
        char* shim = g_strconcat ("window.__JUCE__ = window.__JUCE__ || { backend: { emitEvent: (function (doc, Make) {"
                                  " return function (name, payload) {"
                                  " doc.dispatchEvent(new Make('" BRIDGE_EVENT "', { detail: JSON.stringify([name, payload]) })); };"
                                  " })(document, CustomEvent) } };\n",
                                  script, NULL);
        const char* relay = "(function () {"
                            " if (window.top !== window) return;"
                            " var handler = window.webkit.messageHandlers.zorva;"
                            " document.addEventListener('" BRIDGE_EVENT "', function (event) {"
                            " if (typeof event.detail === 'string') handler.postMessage(event.detail);"
                            " }, true);"
                            " })();";
        /* Content patterns match the host alone; the program checks the port with the
         * origin that comes with every event. */
        char* pattern = NULL;
        GUri* siteUri = g_uri_parse (site, G_URI_FLAGS_NONE, NULL);
        if (siteUri != NULL && g_uri_get_scheme (siteUri) != NULL && g_uri_get_host (siteUri) != NULL)
            pattern = g_strdup_printf ("%s://%s/*", g_uri_get_scheme (siteUri), g_uri_get_host (siteUri));
        else
            pattern = g_strdup ("https://invalid.invalid/*");
        if (siteUri != NULL)
            g_uri_unref (siteUri);
        const char* allow[] = { pattern, NULL };
        WebKitUserScript* userScript = webkit_user_script_new (shim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, NULL);
        webkit_user_content_manager_add_script (manager, userScript);
        webkit_user_script_unref (userScript);
        WebKitUserScript* relayScript = webkit_user_script_new_for_world (relay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                         BRIDGE_WORLD, allow, NULL);
        webkit_user_content_manager_add_script (manager, relayScript);
        webkit_user_script_unref (relayScript);
        g_free (pattern);
        g_free (shim);
        g_free (script);
        g_signal_connect (runner.view, "web-process-terminated", G_CALLBACK (onWebProcessEnded), &runner);
        runner.window = gtk_plug_new (0);
    }
    else
    {
        runner.window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title (GTK_WINDOW (runner.window), "Zorva Studio");
    }
    gtk_window_set_default_size (GTK_WINDOW (runner.window), width, height);
    gtk_container_add (GTK_CONTAINER (runner.window), GTK_WIDGET (runner.view));
    g_signal_connect (runner.window, "destroy", G_CALLBACK (gtk_main_quit), NULL);
    g_signal_connect (runner.view, "load-changed", G_CALLBACK (onLoadChanged), &runner);
    g_signal_connect (runner.view, "load-failed", G_CALLBACK (onLoadFailed), &runner);
    gtk_widget_show_all (runner.window);

    GIOChannel* in = g_io_channel_unix_new (0);
    g_io_channel_set_encoding (in, NULL, NULL);
    g_io_channel_set_flags (in, G_IO_FLAG_NONBLOCK, NULL);
    g_io_add_watch (in, G_IO_IN | G_IO_HUP | G_IO_ERR, onInput, &runner);

    if (embed)
        printf ("{\"id\":0,\"ok\":true,\"ready\":true,\"plug\":%lu}\n", (unsigned long) gtk_plug_get_id (GTK_PLUG (runner.window)));
    else
        printf ("{\"id\":0,\"ok\":true,\"ready\":true}\n");
    fflush (stdout);
    gtk_main();

    g_io_channel_unref (in);
    g_string_free (runner.input, TRUE);
    g_object_unref (context);
    g_object_unref (data);
    return 0;
}
