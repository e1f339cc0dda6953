/* A stand-in screen locker for the Linux desktop suite: owns org.freedesktop.ScreenSaver on the
 * session bus and answers GetActive with whether it is locked. Standard input takes "lock" and
 * "unlock", each answered with "ok"; it writes "ready" once it owns the name, and leaves when its
 * input ends.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Serves the session's lock state from one GLib main loop, so bus calls and lines from standard
   input are handled in turn and the shared `locked` flag needs no mutex. GDBus runs busAcquired,
   which registers the object, before it requests the name, so GetActive can already be answered
   when acquired prints "ready". The loop ends through lost or through the end of input, and main
   then gives the name up. */
static const char introspection[] =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='GetActive'><arg type='b' direction='out'/></method>"
    "</interface></node>";

static gboolean locked;
static GMainLoop *loop;

static void called(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *interface,
                   const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)parameters, (void)data;
  if (strcmp(method, "GetActive") == 0)
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", locked));
  else
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

static const GDBusInterfaceVTable vtable = {called, NULL, NULL, {0}};

static void acquired(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

/* Also runs when the bus cannot be reached or the name already has an owner; the process then
   leaves without having written "ready". */
static void lost(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  g_main_loop_quit(loop);
}

static void busAcquired(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)name;
  GDBusNodeInfo *info = data;
  g_dbus_connection_register_object(connection, "/org/freedesktop/ScreenSaver", info->interfaces[0], &vtable, NULL,
                                    NULL, NULL);
}

/* Handles one line for each dispatch; a word it does not know changes nothing and is still
   answered. */
static gboolean command(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  gchar *line = NULL;
  /* At the end of input the status is not NORMAL and `line` may still be NULL, which g_free
     accepts. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_free(line);
    g_main_loop_quit(loop);
    return FALSE;
  }
  /* The line arrives with its newline, and the comparisons below would fail with it. */
  g_strstrip(line);
  if (strcmp(line, "lock") == 0) locked = TRUE;
  if (strcmp(line, "unlock") == 0) locked = FALSE;
  printf("ok\n");
  /* Standard output to a pipe is fully buffered, so without the flush the reader would wait for
     its answer. */
  fflush(stdout);
  g_free(line);
  return TRUE;
}

int main(void) {
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE,
                               busAcquired, acquired, lost, info, NULL);
  GIOChannel *in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, command, NULL);
  g_main_loop_run(loop);
  g_bus_unown_name(owner);
  g_dbus_node_info_unref(info);
  return 0;
}
