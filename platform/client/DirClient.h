// The directory client library: the only way the programs reach a directory.
//
// Every operation returns a signed 32-bit result, 0 on success. Handles are
// 32-bit numbers. Out-texts are NUL-terminated and never written past the size
// the caller states (or the fixed size documented at the operation); a text that
// does not fit fails with DERR_BUFFER_TOO_SMALL instead of being cut.
//
// Replies are filled up to the size of the caller's reply buffer; a result too
// large for one reply comes over several calls of one iteration (the handle is
// -1 before the first call and set to -1 by the library after the last batch).
// An iteration left early is ended with DirCloseIteration.
//
// Trees live in the client home folder named by the environment variable
// DIRCLIENT_HOME (see DirClientAdmin.h). All state is per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DirErrors.h"

using NWResult = int32_t;
using TDirContext = uint32_t;
using TConnHandle = uint32_t;
using TIterHandle = int32_t;

struct DirBuffer;  // opaque request or reply buffer
using PDirBuf = DirBuffer*;
struct DirFilter;  // opaque filter expression being built
using PDirFilter = DirFilter*;

// ---- sizes --------------------------------------------------------------
constexpr size_t kMaxTreeName = 32;       // tree names travel in 67-byte buffers
constexpr size_t kMaxSchemaName = 32;     // class and attribute names: 33-byte buffers
constexpr size_t kMaxDN = 256;            // a dotted object name, in characters
constexpr size_t kDirBufMin = 1024;       // smallest buffer DirBufAlloc accepts
constexpr size_t kDirBufMax = 64512;      // largest buffer DirBufAlloc accepts

// ---- operation codes (DirBufInit, DirCloseIteration) ---------------------
constexpr uint32_t dsopRead = 3;
constexpr uint32_t dsopList = 5;
constexpr uint32_t dsopSearch = 6;
constexpr uint32_t dsopAddObject = 7;
constexpr uint32_t dsopModify = 9;
constexpr uint32_t dsopReadAttrDefs = 12;
constexpr uint32_t dsopReadClassDefs = 15;
constexpr uint32_t dsopListContainable = 18;
constexpr uint32_t dsopFilter = 28;

// ---- change codes (DirBufPutChange, DirBufPutChangeValue) ----------------
constexpr uint32_t chgAddAttr = 0;
constexpr uint32_t chgRemoveAttr = 1;
constexpr uint32_t chgAddValue = 2;
constexpr uint32_t chgRemoveValue = 3;
constexpr uint32_t chgClearAttr = 6;

// ---- context keys (DirContextGetKey / DirContextSetKey) ------------------
// ckFlags, key 2 and ckConnection take a uint32_t; ckNameContext and
// ckTreeName take a NUL-terminated text (a get writes at most kMaxDN + 1 bytes
// for the name context and kMaxTreeName + 1 for the tree name).
constexpr uint32_t ckFlags = 1;
constexpr uint32_t ckConfidence = 2;
constexpr uint32_t ckNameContext = 3;
constexpr uint32_t ckConnection = 8;
constexpr uint32_t ckTreeName = 11;

// ckFlags bits
constexpr uint32_t cfDerefAliases = 0x01;
constexpr uint32_t cfTranslateStrings = 0x02;
constexpr uint32_t cfTypelessNames = 0x04;  // names given and returned without "cn=" etc.
constexpr uint32_t cfCanonicalize = 0x10;
constexpr uint32_t cfDefaultFlags = cfDerefAliases | cfTranslateStrings | cfCanonicalize;

// ---- info types -----------------------------------------------------------
constexpr uint32_t infoNames = 0;          // DirRead/DirSearch: attribute names only
constexpr uint32_t infoNamesValues = 1;    // attribute names and values
constexpr uint32_t infoDefs = 1;           // DirReadAttrDefs: names with definitions
constexpr uint32_t infoClassDefs = 3;      // DirReadClassDefs: names with TDirClassDefInfo

// ---- scopes ---------------------------------------------------------------
constexpr uint32_t scopeBase = 0;
constexpr uint32_t scopeOne = 1;
constexpr uint32_t scopeSubtree = 2;

// ---- filter tokens ----------------------------------------------------------
constexpr uint16_t ftEnd = 0;
constexpr uint16_t ftOr = 1;
constexpr uint16_t ftAnd = 2;
constexpr uint16_t ftNot = 3;
constexpr uint16_t ftOpen = 4;
constexpr uint16_t ftClose = 5;
constexpr uint16_t ftValue = 6;
constexpr uint16_t ftEqual = 7;
constexpr uint16_t ftGreaterOrEqual = 8;
constexpr uint16_t ftLessOrEqual = 9;
constexpr uint16_t ftApprox = 10;
constexpr uint16_t ftAttrName = 14;
constexpr uint16_t ftPresent = 15;
constexpr uint16_t ftNameMatch = 16;
constexpr uint16_t ftBaseClass = 17;

// ---- syntax ids -------------------------------------------------------------
enum : uint32_t {
  SYN_UNKNOWN = 0, SYN_DIST_NAME = 1, SYN_CE_STRING = 2, SYN_CI_STRING = 3,
  SYN_PR_STRING = 4, SYN_NU_STRING = 5, SYN_CI_LIST = 6, SYN_BOOLEAN = 7,
  SYN_INTEGER = 8, SYN_OCTET_STRING = 9, SYN_TEL_NUMBER = 10, SYN_FAX_NUMBER = 11,
  SYN_NET_ADDRESS = 12, SYN_OCTET_LIST = 13, SYN_EMAIL_ADDRESS = 14, SYN_PATH = 15,
  SYN_REPLICA_POINTER = 16, SYN_OBJECT_ACL = 17, SYN_PO_ADDRESS = 18,
  SYN_TIMESTAMP = 19, SYN_CLASS_NAME = 20, SYN_STREAM = 21, SYN_COUNTER = 22,
  SYN_BACK_LINK = 23, SYN_TIME = 24, SYN_TYPED_NAME = 25, SYN_HOLD = 26,
  SYN_INTERVAL = 27,
};

// ---- records ----------------------------------------------------------------
constexpr uint32_t entryContainer = 0x04;       // TDirEntryInfo.flags
constexpr uint32_t entryContainerAlias = 0x08;
constexpr uint32_t entryAlias = 0x01;

struct TDirEntryInfo {            // 148 bytes
  uint32_t flags;
  uint32_t subordinateCount;
  uint32_t modificationTime;
  char baseClass[136];
};
static_assert(sizeof(TDirEntryInfo) == 148);

struct TDirAsn1Id {
  uint32_t length;
  uint8_t data[32];
};

constexpr uint32_t classContainer = 0x01;   // TDirClassDefInfo.classFlags
constexpr uint32_t classEffective = 0x02;
constexpr uint32_t classNonRemovable = 0x04;
constexpr uint32_t classAmbiguousNaming = 0x08;
constexpr uint32_t classAmbiguousContainer = 0x10;
constexpr uint32_t classAuxiliary = 0x20;

struct TDirClassDefInfo {         // 40 bytes
  uint32_t classFlags;
  TDirAsn1Id asn1Id;
};
static_assert(sizeof(TDirClassDefInfo) == 40);

constexpr uint32_t attrSingleValued = 0x01;  // TDirAttrDefInfo.attrFlags
constexpr uint32_t attrSizedAttr = 0x02;
constexpr uint32_t attrNonRemovable = 0x04;
constexpr uint32_t attrReadOnly = 0x08;
constexpr uint32_t attrHidden = 0x10;
constexpr uint32_t attrString = 0x20;
constexpr uint32_t attrSyncImmediate = 0x40;
constexpr uint32_t attrPublicRead = 0x80;
constexpr uint32_t attrServerRead = 0x100;

struct TDirAttrDefInfo {          // 52 bytes
  uint32_t attrFlags;
  uint32_t syntaxId;
  uint32_t lowerBound;
  uint32_t upperBound;
  TDirAsn1Id asn1Id;
};
static_assert(sizeof(TDirAttrDefInfo) == 52);

// Value records written by DirReplyNextValue (texts and bytes they point to
// lie in the same value buffer, right after the record). Text syntaxes (1, 2,
// 3, 4, 5, 10, 20) are the NUL-terminated text itself; 7 is one byte; 8, 22,
// 27 a signed 32-bit integer; 24 a 32-bit count of seconds since 1970 UTC.
struct TCIListNode {          // SYN_CI_LIST: linked list of texts
  TCIListNode* next;
  char* text;
};
struct TOctetString {         // SYN_OCTET_STRING
  uint32_t length;
  uint8_t* data;
};
struct TFaxNumber {           // SYN_FAX_NUMBER
  char* telephoneNumber;
  uint32_t parameterBits;
  uint8_t* parameters;
};
struct TNetAddressRec {       // SYN_NET_ADDRESS
  uint32_t addressType;
  uint32_t addressLength;
  uint8_t* address;
};
struct TOctetListNode {       // SYN_OCTET_LIST
  TOctetListNode* next;
  uint32_t length;
  uint8_t* data;
};
struct TEmailAddress {        // SYN_EMAIL_ADDRESS
  uint32_t type;
  char* address;
};
struct TPathRec {             // SYN_PATH
  uint32_t nameSpaceType;
  char* volumeName;
  char* path;
};
struct TReplicaPointer {      // SYN_REPLICA_POINTER (one address hint here)
  char* serverName;
  uint32_t replicaType;
  uint32_t replicaNumber;
  uint32_t count;
  TNetAddressRec replicaAddressHint;
};
struct TObjectACL {           // SYN_OBJECT_ACL
  char* protectedAttrName;
  char* subjectName;
  uint32_t privileges;
};
struct TPostalAddress {       // SYN_PO_ADDRESS: six lines
  char* line[6];
};
struct TTimeStamp {           // SYN_TIMESTAMP
  uint32_t wholeSeconds;
  uint16_t replicaNumber;
  uint16_t eventID;
};
struct TStreamRec {           // SYN_STREAM (the stream's bytes)
  uint32_t length;
  uint8_t* data;
};
struct TBackLink {            // SYN_BACK_LINK
  uint32_t remoteID;
  char* objectName;
};
struct TTypedName {           // SYN_TYPED_NAME
  char* objectName;
  uint32_t level;
  uint32_t interval;
};
struct THold {                // SYN_HOLD
  char* objectName;
  uint32_t amount;
};
struct TUnknownValue {        // SYN_UNKNOWN (raw bytes as stored)
  uint32_t length;
  uint8_t* data;
};

// ---- client --------------------------------------------------------------------
NWResult ClientCallsInit(void* reserved1, void* reserved2);
NWResult ClientCallsTerm(void* reserved);
NWResult ClientExtInit(void* reserved1, void* reserved2);
NWResult ClientExtTerm(void* reserved);
/// 0 when Path lies on a mapped network volume (see `dirclient map`): then
/// Conn is a connection to the volume's server and NewPath (which may be Path
/// itself; kMaxDN + 1 bytes) the path on the volume. Any other result: a local path.
NWResult ClientParsePath(const char* path, TConnHandle* conn, uint32_t* dirHandle, char* newPath);
/// The local folder through which this workstation reaches the network path
/// "\\server\share\rest" (a mapped volume's folder, then rest), into
/// localPath (len bytes); a final separator stays. DERR_NOT_NETWORK_PATH when
/// the volume is not mapped or rest climbs out of it.
NWResult ClientGetLocalPath(const char* path, uint32_t len, char* localPath);
NWResult ConnGetDefaultId(uint32_t* connId);
NWResult ConnOpenFromId(uint32_t connId, uint32_t mode, uint32_t reserved, TConnHandle* conn);
/// Opens a connection to a server by its address ("10.0.0.1"); DERR_CONN_EXISTS
/// when one is open already (the handle is still set).
NWResult ConnOpenByAddress(const char* address, uint32_t mode, TConnHandle* conn);
/// infoType 4: the tree name of the connection's server, padded with "_" to
/// kMaxTreeName characters, into buffer (len bytes).
NWResult ConnGetInfo(TConnHandle conn, uint32_t infoType, uint32_t len, void* buffer);
NWResult ConnClose(TConnHandle conn);

// ---- contexts and trees ---------------------------------------------------------
NWResult DirContextCreate(TDirContext* ctx);
NWResult DirContextDuplicate(TDirContext src, TDirContext* dst);
NWResult DirContextFree(TDirContext ctx);
NWResult DirContextGetKey(TDirContext ctx, uint32_t key, void* value);
NWResult DirContextSetKey(TDirContext ctx, uint32_t key, const void* value);
/// The default name context of the context's tree, into name (len bytes).
NWResult DirGetTreeContext(TDirContext ctx, uint32_t len, char* name);
/// The dotted name of the user authenticated to the context's tree (kMaxDN + 1 bytes).
NWResult DirGetLoginName(TDirContext ctx, char* name);
/// Up to max tree names the workstation is authenticated to; count is set to
/// how many were written into table (each entry 67 bytes).
NWResult DirListAuthenticatedTrees(TDirContext ctx, uint32_t max, int32_t* count, char (*table)[67]);
/// Scans the trees known to the workstation one per call: iteration handle -1
/// first; DERR_NO_MORE_ENTRIES after the last.
NWResult DirScanTreeNames(TDirContext ctx, TConnHandle conn, uint32_t scanFlags, TIterHandle* iter,
                          char* name, uint32_t len);
NWResult ClientSetPreferredTree(uint32_t len, const char* tree);
/// Authenticates the workstation to the context's tree as the user name.
NWResult DirLogin(TDirContext ctx, uint32_t options, const char* name, const char* password, void* reserved);

// ---- request buffers and filters ---------------------------------------------------
NWResult DirBufAlloc(size_t size, PDirBuf* buf);
NWResult DirBufFree(PDirBuf buf);
NWResult DirBufInit(TDirContext ctx, uint32_t operation, PDirBuf buf);
NWResult DirBufPutAttrName(TDirContext ctx, PDirBuf buf, const char* attrName);
NWResult DirBufPutClassName(TDirContext ctx, PDirBuf buf, const char* className);
/// value: a NUL-terminated text for text syntaxes, else the syntax's record.
NWResult DirBufPutAttrValue(TDirContext ctx, PDirBuf buf, uint32_t syntax, const void* value);
NWResult DirBufPutChange(TDirContext ctx, PDirBuf buf, uint32_t change, const char* attrName);
NWResult DirBufPutChangeValue(TDirContext ctx, PDirBuf buf, uint32_t change, const char* attrName,
                              uint32_t syntax, const void* value);
/// The filter keeps pointers to its operand texts until it is put here.
NWResult DirBufPutFilter(TDirContext ctx, PDirBuf buf, PDirFilter filter, void* freeValue);
NWResult DirFilterCreate(PDirFilter* filter);
NWResult DirFilterAddToken(PDirFilter filter, uint16_t token, const void* value, uint32_t syntax);
NWResult DirFilterFree(PDirFilter filter);

// ---- replies ------------------------------------------------------------------------
NWResult DirReplyAttrCount(TDirContext ctx, PDirBuf reply, uint32_t* count);
/// nameSize bytes at most are written into name.
NWResult DirReplyNextAttr(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize,
                          uint32_t* valueCount, uint32_t* syntax);
/// The size in bytes the value buffer needs for the next value (record and data).
NWResult DirReplyValueSize(TDirContext ctx, PDirBuf reply, uint32_t syntax, uint32_t* size);
NWResult DirReplyNextValue(TDirContext ctx, PDirBuf reply, uint32_t syntax, void* value, size_t valueSize);
NWResult DirReplyObjectCount(TDirContext ctx, PDirBuf reply, uint32_t* count);
NWResult DirReplyNextObject(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize,
                            uint32_t* attrCount, TDirEntryInfo* info);
NWResult DirReplyClassDefCount(TDirContext ctx, PDirBuf reply, uint32_t* count);
/// name: kMaxSchemaName + 1 bytes.
NWResult DirReplyNextClassDef(TDirContext ctx, PDirBuf reply, char* name, TDirClassDefInfo* info);
NWResult DirReplyNextAttrDef(TDirContext ctx, PDirBuf reply, char* name, TDirAttrDefInfo* info);
NWResult DirReplyClassNameCount(TDirContext ctx, PDirBuf reply, uint32_t* count);
NWResult DirReplyNextClassName(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize);

// ---- operations -------------------------------------------------------------------
/// request: attribute names to read, or null for all attributes (with allAttrs
/// 1) or none (allAttrs 0: a probe, the reply holds no attribute).
/// DERR_NO_SUCH_ENTRY for a missing object, DERR_NO_SUCH_ATTRIBUTE when the
/// object has none of the asked attributes.
NWResult DirRead(TDirContext ctx, const char* object, uint32_t infoType, uint32_t allAttrs,
                 PDirBuf request, TIterHandle* iter, PDirBuf reply);
/// nameOut: the object's name (kMaxDN + 1 bytes).
NWResult DirReadEntryInfo(TDirContext ctx, const char* object, char* nameOut, TDirEntryInfo* info);
NWResult DirList(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply);
NWResult DirListContainers(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply);
/// DERR_ILLEGAL_CONTAINMENT when no class may be created below the object.
NWResult DirListContainableClasses(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply);
NWResult DirReadAttrDefs(TDirContext ctx, uint32_t infoType, uint32_t allAttrs, PDirBuf request,
                         TIterHandle* iter, PDirBuf reply);
NWResult DirReadClassDefs(TDirContext ctx, uint32_t infoType, uint32_t allClasses, PDirBuf request,
                          TIterHandle* iter, PDirBuf reply);
NWResult DirGetAttrSyntax(TDirContext ctx, const char* attrName, uint32_t* syntax);
/// request: a dsopAddObject buffer with the new object's attribute values.
NWResult DirAddObject(TDirContext ctx, const char* object, TIterHandle* iter, uint32_t more, PDirBuf request);
/// request: a dsopModify buffer of change records, applied all or nothing.
NWResult DirModifyObject(TDirContext ctx, const char* object, TIterHandle* iter, uint32_t more, PDirBuf request);
/// filter: a dsopFilter buffer; attrNames: a dsopSearch buffer (no names: no values asked).
/// countObjectsSearched may be null.
NWResult DirSearch(TDirContext ctx, const char* base, uint32_t scope, uint32_t searchAliases, PDirBuf filter,
                   uint32_t infoType, uint32_t allAttrs, PDirBuf attrNames, TIterHandle* iter,
                   int32_t countObjectsToSearch, int32_t* countObjectsSearched, PDirBuf reply);
NWResult DirAddSecurityEquals(TDirContext ctx, const char* object, const char* equalTo);
NWResult DirRemoveSecurityEquals(TDirContext ctx, const char* object, const char* equalFrom);
NWResult DirCloseIteration(TDirContext ctx, TIterHandle iter, uint32_t operation);

// ---- the stand-in's own ------------------------------------------------------------
/// What went wrong with a store, in words for a person (which file, and the
/// reason in SQLite's or the system's words), for the last result of this
/// process that was DERR_STORE_BUSY, DERR_STORE_FAILED or DERR_STORE_DAMAGED;
/// "" when there was none.
std::string DirClientStoreProblem();

/// Opens a change set on ctx's tree: the changes requested until
/// DirEndChangeSet are kept all or nothing, so a program that stops before
/// the end (killed, crashed) leaves none of them. Each request still answers
/// as it does alone, and a refused one changes nothing. Waits for the tree
/// like any change (DERR_STORE_BUSY when another program holds it too long).
/// One change set per process at a time: DERR_INVALID_REQUEST for a second.
NWResult DirBeginChangeSet(TDirContext ctx);
/// Ends the open change set: commit non-zero keeps its changes, 0 drops them.
/// DERR_INVALID_REQUEST when none is open.
NWResult DirEndChangeSet(TDirContext ctx, uint32_t commit);
