/* A small GTK 3 application for the Linux desktop suite: two labels, a text entry, a password
 * entry and a button in one window, and a second window that can be put over the first.
 *
 * It takes one-word commands on standard input and answers each with one line on standard output:
 *   layout   {"pid":…, "window":[x,y,w,h], "label":[…], "label2":[…], "entry":[…], "password":[…],
 *            "button":[…], "cover", "coverLabel" and "note":[…] or null, "xid":…, "coverXid":…,
 *            "noteText":"…"} in root-window coordinates (the client area of a window; each
 *            widget's allocation), with the X ids of the two windows and the text of the second
 *            window's empty entry
 *   present  asks the window manager to bring the main window to the front; answers "ok"
 *   cover    shows the second window (a label and an empty entry) over the top-left part of the
 *            first; answers "ok"
 *   uncover  hides it again; answers "ok"
 *   tick     from now on counts in the second window's label every 100 ms ("Covering label 1", …),
 *            so that each captured frame of it differs; answers "ok"
 *   focus-entry, focus-password   moves the keyboard focus to that entry; answers "ok"
 *   quit     leaves; answers "ok"
 * It writes "ready" once the main window is on screen.
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static GtkWidget *mainWindow, *coverWindow;
static GtkWidget *label, *label2, *entry, *password, *button, *coverLabel, *note;
static gboolean announced;

static void printRect(GString *out, const char *key, GtkWidget *widget) {
  g_string_append_printf(out, ",\"%s\":", key);
  GdkWindow *top = widget ? gtk_widget_get_window(gtk_widget_get_toplevel(widget)) : NULL;
  if (!widget || !gtk_widget_get_mapped(widget) || !top) {
    g_string_append(out, "null");
    return;
  }
  int ox = 0, oy = 0;
  gdk_window_get_origin(top, &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  if (gtk_widget_is_toplevel(widget)) {
    a.width = gtk_widget_get_allocated_width(widget);
    a.height = gtk_widget_get_allocated_height(widget);
  } else {
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
  }
  g_string_append_printf(out, "[%d,%d,%d,%d]", ox + x, oy + y, a.width, a.height);
}

static Window xid(GtkWidget *window) {
  GdkWindow *w = gtk_widget_get_window(window);
  return w ? gdk_x11_window_get_xid(w) : 0;
}

static void layout(void) {
  GString *out = g_string_new(NULL);
  g_string_append_printf(out, "{\"pid\":%d", (int)getpid());
  printRect(out, "window", mainWindow);
  printRect(out, "label", label);
  printRect(out, "label2", label2);
  printRect(out, "entry", entry);
  printRect(out, "password", password);
  printRect(out, "button", button);
  printRect(out, "cover", coverWindow);
  printRect(out, "coverLabel", coverLabel);
  printRect(out, "note", note);
  g_string_append_printf(out, ",\"xid\":%lu", (unsigned long)xid(mainWindow));
  g_string_append_printf(out, ",\"coverXid\":%lu", (unsigned long)xid(coverWindow));
  gchar *text = g_strescape(gtk_entry_get_text(GTK_ENTRY(note)), NULL);
  g_string_append_printf(out, ",\"noteText\":\"%s\"", text);
  g_free(text);
  g_string_append(out, "}\n");
  fputs(out->str, stdout);
  fflush(stdout);
  g_string_free(out, TRUE);
}

static void answer(const char *text) {
  printf("%s\n", text);
  fflush(stdout);
}

static gboolean tick(gpointer data) {
  (void)data;
  static unsigned count;
  gchar *text = g_strdup_printf("Covering label %u", ++count);
  gtk_label_set_text(GTK_LABEL(coverLabel), text);
  g_free(text);
  return G_SOURCE_CONTINUE;
}

static gboolean command(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition;
  GApplication *app = data;
  gchar *line = NULL;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, NULL, NULL);
  if (status != G_IO_STATUS_NORMAL) {
    g_free(line);
    g_application_quit(app);
    return FALSE;
  }
  g_strstrip(line);
  if (strcmp(line, "layout") == 0) {
    layout();
  } else if (strcmp(line, "present") == 0) {
    gtk_window_present_with_time(GTK_WINDOW(mainWindow), GDK_CURRENT_TIME);
    answer("ok");
  } else if (strcmp(line, "cover") == 0) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(mainWindow), &x, &y);
    gtk_window_move(GTK_WINDOW(coverWindow), x, y);
    gtk_widget_show_all(coverWindow);
    gtk_window_present_with_time(GTK_WINDOW(coverWindow), GDK_CURRENT_TIME);
    answer("ok");
  } else if (strcmp(line, "uncover") == 0) {
    gtk_widget_hide(coverWindow);
    answer("ok");
  } else if (strcmp(line, "tick") == 0) {
    g_timeout_add(100, tick, NULL);
    answer("ok");
  } else if (strcmp(line, "focus-entry") == 0) {
    gtk_widget_grab_focus(entry);
    answer("ok");
  } else if (strcmp(line, "focus-password") == 0) {
    gtk_widget_grab_focus(password);
    answer("ok");
  } else if (strcmp(line, "quit") == 0) {
    answer("ok");
    g_application_quit(app);
  } else {
    answer("unknown");
  }
  g_free(line);
  return TRUE;
}

static gboolean mapped(GtkWidget *widget, GdkEvent *event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  if (!announced) {
    announced = TRUE;
    answer("ready");
  }
  return FALSE;
}

static void activate(GtkApplication *app, gpointer data) {
  (void)data;
  mainWindow = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(mainWindow), "Desk Test Window");
  gtk_window_set_default_size(GTK_WINDOW(mainWindow), 640, 400);
  gtk_window_move(GTK_WINDOW(mainWindow), 60, 50);

  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  label = gtk_label_new("Quarterly report ready");
  label2 = gtk_label_new("Meeting moved to Thursday");
  entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), "hello entry");
  password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_text(GTK_ENTRY(password), "hunter2");
  button = gtk_button_new_with_label("Send");
  AtkObject *a = gtk_widget_get_accessible(entry);
  atk_object_set_name(a, "Name field");
  atk_object_set_description(a, "Your full name");
  atk_object_set_name(gtk_widget_get_accessible(password), "Password field");
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label2, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(mainWindow), box);

  coverWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_application(GTK_WINDOW(coverWindow), app);
  gtk_window_set_title(GTK_WINDOW(coverWindow), "Cover Window");
  gtk_window_set_default_size(GTK_WINDOW(coverWindow), 320, 200);
  GtkWidget *coverBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(coverBox), 24);
  note = gtk_entry_new();
  atk_object_set_name(gtk_widget_get_accessible(note), "Note field");
  coverLabel = gtk_label_new("Covering label");
  gtk_box_pack_start(GTK_BOX(coverBox), coverLabel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(coverBox), note, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(coverWindow), coverBox);
  gtk_widget_show_all(coverBox);

  g_signal_connect(mainWindow, "map-event", G_CALLBACK(mapped), NULL);
  gtk_widget_show_all(mainWindow);

  GIOChannel *in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, command, app);
  g_io_channel_unref(in);
  g_application_hold(G_APPLICATION(app));
}

int main(int argc, char **argv) {
  GtkApplication *app = gtk_application_new("org.helpers.DeskTestApp", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
