/*
 * Holds the tool's fixed usage text in one raw string literal and returns it through HelpText,
 * which Commands.h declares as listing every command and option. Nothing builds the text from the
 * commands themselves. Each command or option added to the tool therefore has to be written in
 * here by hand, and the exit codes listed at its end have to stay equal to the values of ExitCode.
 */
#include "tools/dirclient/Commands.h"

namespace dirclient::tool {

// Returns a pointer to a string literal, which has static storage duration, so a caller may keep
// it for the whole run and must not free it.
const char* HelpText() {
  // The raw literal lets the backslashes of \\SERVER\SHARE, the quotes and $DIRCLIENT_HOME stand
  // as typed, with no escapes; the text must never contain a right parenthesis followed by a
  // double quote, which would end the literal early. The text starts directly with "Usage:" and
  // ends with a newline, so it can be written out as it is. Descriptions are aligned with spaces
  // to column 21, and a signature too long for that column, such as init, import or map, puts its
  // description on the next line.
  return R"(Usage: dirclient [--home DIR] COMMAND [ARGUMENTS]

Administers the directory client: its home folder, the trees it holds, the
workstation's logins and its mapped network volumes.

Options:
  --home DIR        use DIR as the client home (default: $DIRCLIENT_HOME)
  --help, -h        show this text

Commands:
  init [--hash-iterations N]
                    make the client home (an existing home keeps its trees)
                    and make it its owner's alone (mode 0700), new or not; a
                    folder of another user is refused; N sets how slow new password hashes are (default 100000;
                    small values are for tests only)
  import [--skip-unknown] TREE FILE
                    load the LDIF file FILE ("-": standard input) into TREE,
                    creating the tree when it is new; LDAP DNs
                    (cn=joe,ou=sales,o=CORP) and the schema's LDAP attribute
                    names; on an error nothing is changed and the line number
                    and reason are shown. An export of a directory server
                    loads as it is:
                    - operational attributes (createTimestamp, entryUUID,
                      entryCSN, ...) are left out;
                    - a userPassword hash in {SSHA}, {SSHA256}, {SSHA512},
                      {PBKDF2-SHA256} or {PBKDF2-SHA512} becomes the entry's
                      password for login, as one set by passwd; a clear-text
                      or unsalted one is refused;
                    - domain components missing above the top entry
                      (dc=com of dc=example,dc=com) are made as Domain objects;
                    - groupOfUniqueNames and uniqueMember load as
                      groupOfNames (Group) and member (Member);
                    - filled in for each member of a group in the file: the
                      member's Group Membership and Security Equals (the
                      group) and the group's Equivalent To Me (the member),
                      the three sides a member added by Tarnel has.
                    An attribute or object class the schema does not know,
                    or a value naming an object neither in the tree nor in
                    the file, is refused with its line; --skip-unknown leaves
                    those out, and refused userPassword values too, and goes
                    on. One line per kind of thing left out or filled in
                    follows the import; password values are never shown
  export TREE       write every object of TREE as LDIF to standard output
                    (no password hashes)
  check TREE        look at TREE's store without changing it: how many pages
                    fail their checksums and in which tables and indexes,
                    whether SQLite's full check finds its structure and every
                    index against its table whole, a damaged write-ahead log,
                    files left by a rebuild that did not end; ends with the
                    next step (exit code 1 when the store is not whole)
  rebuild [--accept-as-is] TREE
                    build TREE's store anew from its tables, read without any
                    index: mends damaged indexes, keeps the file's owner,
                    group and mode, removes what a killed rebuild left;
                    refused, the store unchanged, when a table is damaged or
                    while another program has the tree open.
                    --accept-as-is takes pages that fail their checksums as
                    they stand (written by another program: an earlier
                    build, the sqlite3 shell) and a damaged write-ahead log
                    as SQLite recovers it, and says how many pages it
                    accepted and how many committed transactions it dropped;
                    a store whose structure is damaged is refused all the same
  login TREE USER   authenticate the workstation to TREE as USER
  logout TREE       end the workstation's authentication to TREE
  passwd TREE USER  set USER's password
  trees             list the trees of the home, who is logged in to each, and
                    which is the default and the preferred tree
  default TREE      make TREE the default tree
  preferred TREE    make TREE the preferred tree
  show TREE NAME    show the object NAME (admin.CORP or cn=admin,o=CORP) with
                    its attributes, one "Attribute: value" line per value
  map FOLDER \\SERVER\SHARE TREE
                    declare that the network volume \\SERVER\SHARE of a
                    server of TREE is reached at the local folder FOLDER
                    (//SERVER/SHARE is accepted too)
  address ADDRESS TREE
                    register the server address ADDRESS (digits and dots,
                    such as 10.0.0.1) for TREE: a connection by that address
                    reaches TREE

Passwords (login, passwd) are read from the terminal without echo, or as the
first line of standard input when that is not a terminal. They are never shown.

Exit codes: 0 done, 1 the command failed, 2 wrong command line.
)";
}

}  // namespace dirclient::tool
