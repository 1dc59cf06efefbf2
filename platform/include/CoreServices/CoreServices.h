// CoreServices: Gestalt, and the File Manager's references to files and folders.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 OSType;
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef const unsigned char *ConstStr255Param;

enum {
    noErr = 0,
    fnfErr = -43,
    paramErr = -50,
    nsvErr = -35,
    bdNamErr = -37,  // a name that is not one name inside a folder
    dirNFErr = -120,
    gestaltUndefSelectorErr = -5551,
    gestaltDupSelectorErr = -5552,
    errFSRefsDifferent = -1420,
};

// One process-wide table: every library loaded into the process sees the same values.
OSErr Gestalt(OSType selector, SInt32 *response);
OSErr SetGestaltValue(OSType selector, SInt32 newValue);
OSErr NewGestaltValue(OSType selector, SInt32 newValue);
OSErr DeleteGestaltValue(OSType selector);

// A reference to an existing file or folder; opaque to its users.
typedef struct FSRef {
    UInt8 hidden[80];
} FSRef;

// The classic file record: volume, parent folder id and leaf name (Pascal string).
typedef struct FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str63 name;
} FSSpec;

typedef struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
} HFSUniStr255;

typedef UInt32 FSCatalogInfoBitmap;
enum {
    kFSCatInfoNone = 0,
    kFSCatInfoNodeFlags = 0x2,
    kFSCatInfoVolume = 0x4,
    kFSCatInfoParentDirID = 0x8,
    kFSCatInfoNodeID = 0x10,
};
// Folder ids: the root folder of a volume is 2, and its parent 1.
enum { fsRtParID = 1, fsRtDirID = 2 };
enum { kFSNodeIsDirectoryMask = 0x10 };
typedef struct FSCatalogInfo {
    UInt16 nodeFlags;
    SInt16 volume;
    UInt32 parentDirID;
    UInt32 nodeID;
} FSCatalogInfo;

OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);
OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);
OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                       HFSUniStr255 *outName, FSSpec *fsSpec, FSRef *parentRef);
OSErr FSpMakeFSRef(const FSSpec *source, FSRef *newRef);
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec *fileSpec);
OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UInt32 nameLength, const UniChar *name,
                         CFStringEncoding textEncodingHint, FSRef *newRef);
int FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2);

// File URLs for references and back; the reference route needs an existing item.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *fsRef);
Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef);

#ifdef __cplusplus
}
#endif
