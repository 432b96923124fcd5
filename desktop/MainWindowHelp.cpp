// The What's This texts and the button pictures of TForm1's group row,
// query editor and list pages. A blank line parts two paragraphs, a single
// line break two lines of one paragraph; "[B]word[]" marks a word bold.
#include <QRegularExpression>
#include <QStyle>

#include "desktop/MainWindow.h"
#include "ui_MainWindow.h"

namespace {

/// The help text as shown: plain text, or rich text with the same lines and
/// blanks where it marks a word bold.
QString HelpText(const char* text) {
  // The text is read as UTF-8, so any non-ASCII characters in the help strings come through
  // unchanged.
  const QString plain = QString::fromUtf8(text);
  // A text without a bold marker is returned as it is; Qt then shows it as plain text, keeping its
  // line breaks and blanks without any markup.
  if (!plain.contains("[B]")) return plain;
  // Escaping comes before any tags are added. Characters such as & and < in the texts, for example
  // in the LDAP filter example "(&(objectclass=User)...)", therefore stay literal, and only the
  // <b> tags added next act as markup. The square brackets are not escaped, so the marker pattern
  // still matches.
  QString rich = plain.toHtmlEscaped();
  // The lazy .*? ends each bold run at the first "[]" after its "[B]": "[B]not[] possible" becomes
  // "<b>not</b> possible". A greedy match would run on to the last "[]" in the text. Since "."
  // stops at a line break, a marker that spans two lines is left as it is.
  rich.replace(QRegularExpression(R"(\[B\](.*?)\[\])"), "<b>\\1</b>");
  // Each line break becomes <br>. A blank line ("\n\n") gives two of them, which shows as the
  // empty line that parts two paragraphs.
  rich.replace("\n", "<br>");
  // pre-wrap keeps runs of blanks that HTML would merge into one, such as the double spaces in
  // some texts, while long lines still wrap.
  return "<p style=\"white-space:pre-wrap\">" + rich + "</p>";
}

}  // namespace

void TForm1::SetHelpTexts() {
  // Pairs each widget with its help text. The ui widgets are dereferenced here, so the form must
  // already be set up when this runs.
  const struct {
    QWidget* widget;
    const char* text;
  } texts[] = {
      {ui->Edit1,
       "Select the (user) group or workstation group with the button on the right.\n\n"
       "It is also possible to create a new group or workstation group there."},
      {ui->Button1,
       "This button will open a tree browse window. Here it is possible to select a group or workstation "
       "group.\n\n"
       "On the new browsewindow there is a utton with a green + .  (add sign). \n"
       "With that button it ios possible to create a new group or workstation group.  \n"
       "For workstations groups please use the zenWorkstationGroup. The \"workstation group\" is for  Zen "
       "2.x."},
      {ui->ComboBox1,
       "Select one of the queries. \n\n"
       "There has to be at least one query.   \n"
       "It is possible to add an unlimited number of queries, but this will slowdown the execution! \n\n"
       "The program will remove any duplicates."},
      {ui->BitBtn13, "Add an new query."},
      {ui->BitBtn14, "Delete the current query."},
      {ui->edit3, "Use the button on the right for selecting the context for the query."},
      {ui->Button5, "Opens browser window for selection the context."},
      {ui->cbox, "Select the scope for the query."},
      {ui->edit3a,
       "Enter the ldap query.\n\n"
       "e.g. (&(objectclass=User)(cn=*-10*))\n\n"
       "With this version of the program it is [B]not[] possible to use extensible matching options!\n"
       "So do not use:\n"
       "(cn:1.2.3.4.5:=some name)\n"
       "(:dn:2.4.6.8.10:=name)"},
      {ui->xchain,
       "This option has no meanig in this (Novell Client Based) version. It can be usefull in the ldap "
       "version "
       "of the program."},
      {ui->CheckBox2,
       "If checked the program show the edit page for always include users after the query.\n\n"
       "The program stores the always include user/workstation in the Owner attribute of the group object."},
      {ui->BitBtn3,
       "Save the query into the group-object. \n"
       "The program will use the attribute given on the setting page.\n\n"
       "Default the attribute L is used."},
      {ui->BitBtn4, "Rereads the query from the edirectory."},
      {ui->RadioButton1,
       "Add/Sync\n\n"
       "If add is selected the program will add the result of the query to the current memberlist. After "
       "that "
       "the program applies the include and exclude lists.\n\n"
       "if sync then the program saves the result of the query (after applying the include and exclude list) "
       "into the memberlist."},
      {ui->pc,
       "If checked the program will show an edit page for excluding uses from the query.\n\n"
       "Defaulkt the program stored the exclude users/workstation in the \"See Also\" attribute of the group "
       "object."},
      {ui->BitBtn2,
       "Save the result above to the group.\n\n"
       "Also update the user of workstation object and security equals."},
  };
  // Every text passes through HelpText, so only the texts with a "[B]" marker become rich text.
  for (const auto& t : texts) t.widget->setWhatsThis(HelpText(t.text));
}

// The pictures are the current style's standard icons, so they follow the platform's look. The
// editor and the two list pages each get the same four: new, trash, save and reload.
void TForm1::SetPictures() {
  QStyle* s = style();
  const struct {
    QPushButton* button;
    QStyle::StandardPixmap picture;
  } pictures[] = {
      {ui->BitBtn13, QStyle::SP_FileDialogNewFolder}, {ui->BitBtn14, QStyle::SP_TrashIcon},
      {ui->BitBtn3, QStyle::SP_DialogSaveButton},     {ui->BitBtn4, QStyle::SP_BrowserReload},
      {ui->BitBtn5, QStyle::SP_FileDialogNewFolder},  {ui->BitBtn6, QStyle::SP_TrashIcon},
      {ui->BitBtn8, QStyle::SP_DialogSaveButton},     {ui->BitBtn7, QStyle::SP_BrowserReload},
      {ui->BitBtn9, QStyle::SP_FileDialogNewFolder},  {ui->BitBtn10, QStyle::SP_TrashIcon},
      {ui->BitBtn12, QStyle::SP_DialogSaveButton},    {ui->BitBtn11, QStyle::SP_BrowserReload},
  };
  // setIcon replaces any icon the form set on these buttons.
  for (const auto& p : pictures) p.button->setIcon(s->standardIcon(p.picture));
}
