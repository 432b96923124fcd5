#include "tools/dirclient/Commands.h"

namespace dirclient::tool {

const char* HelpText() {
  return R"(Usage: dirclient [--home DIR] COMMAND [ARGUMENTS]

Administers the directory client: its home folder, the trees it holds, the
workstation's logins and its mapped network volumes.

Options:
  --home DIR        use DIR as the client home (default: $DIRCLIENT_HOME)
  --help, -h        show this text

Commands:
  init [--hash-iterations N]
                    make the client home (an existing home keeps its trees);
                    N sets how slow new password hashes are (default 100000;
                    small values are for tests only)
  import TREE FILE  load the LDIF file FILE ("-": standard input) into TREE,
                    creating the tree when it is new; LDAP DNs
                    (cn=joe,ou=sales,o=CORP) and the schema's LDAP attribute
                    names; on an error nothing is changed and the line number
                    and reason are shown
  export TREE       write every object of TREE as LDIF to standard output
                    (no password hashes)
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

Passwords (login, passwd) are read from the terminal without echo, or as the
first line of standard input when that is not a terminal. They are never shown.

Exit codes: 0 done, 1 the command failed, 2 wrong command line.
)";
}

}  // namespace dirclient::tool
