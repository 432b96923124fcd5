// Result codes of the directory client library. 0 is success; everything the
// library can answer is listed here once.
#pragma once

#include <cstdint>

enum : int32_t {
  DERR_SUCCESS = 0,
  DERR_NO_SUCH_ENTRY = -601,           // the named object does not exist
  DERR_NO_SUCH_VALUE = -602,           // a removed value is not there
  DERR_NO_SUCH_ATTRIBUTE = -603,       // the object has no such attribute
  DERR_NO_SUCH_CLASS = -604,           // an unknown object class
  DERR_ENTRY_ALREADY_EXISTS = -606,    // creating an object whose name is taken
  DERR_NOT_EFFECTIVE_CLASS = -607,     // creating an object of a non-effective class
  DERR_ILLEGAL_ATTRIBUTE = -608,       // attribute unknown to the schema or not allowed
  DERR_MISSING_MANDATORY = -609,       // a mandatory attribute is missing
  DERR_ILLEGAL_DS_NAME = -610,         // a malformed dotted name
  DERR_ILLEGAL_CONTAINMENT = -611,     // the class may not be created there / nothing may be
  DERR_SINGLE_VALUED = -612,           // a second value for a single-valued attribute
  DERR_SYNTAX_VIOLATION = -613,        // a value that does not fit the attribute's syntax
  DERR_DUPLICATE_VALUE = -614,         // an added value is there already
  DERR_ATTRIBUTE_EXISTS = -615,        // unused here, kept for completeness
  DERR_INVALID_CONTEXT = -628,         // an unknown context handle
  DERR_INVALID_ITERATION = -630,       // an unknown or finished iteration handle
  DERR_INVALID_REQUEST = -641,         // a request buffer of the wrong operation, a bad filter
  DERR_INSUFFICIENT_BUFFER = -649,     // a request buffer that is full
  DERR_BUFFER_TOO_SMALL = -650,        // an out-buffer too small for the text or record
  DERR_NO_MORE_REPLY_ITEMS = -651,     // reading past the last item of a reply
  DERR_NO_ACCESS = -672,               // the identity may not make this change
  DERR_FAILED_AUTHENTICATION = -669,   // wrong password
  DERR_NO_SUCH_TREE = -634,            // a tree that the client home does not hold
  DERR_NOT_AUTHENTICATED = -635,       // no login to the context's tree
  DERR_INVALID_HANDLE = -322,          // an unknown connection or buffer
  DERR_CLIENT_NOT_INIT = -700,         // ClientCallsInit not done, or no usable home
  DERR_STORE_BUSY = -701,              // a store (SQLITE_BUSY, SQLITE_LOCKED) stayed locked by another program
  DERR_STORE_FAILED = -702,            // a store or the home could not be read or written: I/O errors,
                                       // permissions, a full disk, no memory (SQLITE_IOERR, SQLITE_CANTOPEN, ...)
  DERR_NOT_NETWORK_PATH = -703,        // ClientParsePath, ClientGetLocalPath: the path is on no mapped network volume
  DERR_STORE_DAMAGED = -704,           // a store's file is damaged or no store at all (SQLITE_CORRUPT,
                                       // SQLITE_NOTADB, an empty file, a file without the tree's tables)
  DERR_NO_MORE_ENTRIES = 0x89FC,       // DirScanTreeNames: the scan is over
  DERR_CONN_EXISTS = 0x8800,           // ConnOpenByAddress: a connection is open already
  DERR_SERVER_UNKNOWN = 0x8847,        // ConnOpenByAddress: no server at that address
};

/// The store's own failures: the answer says nothing about the directory's
/// objects, only that the store behind them could not be used.
constexpr bool IsStoreFailure(int32_t code) {
  return code == DERR_STORE_BUSY || code == DERR_STORE_FAILED || code == DERR_STORE_DAMAGED;
}
