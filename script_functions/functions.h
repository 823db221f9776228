// The functions the host calls behind the script-visible global methods and class methods.
#pragma once

#include "interface/REALplugin.h"

REALstring EncodeBase64(REALstring s, int64_t breakposition, REALstring breakstring);
REALstring DecodeBase64(REALstring s);
REALstring EncodeBase64url(REALstring s, int64_t breakposition, REALstring breakstring);
REALstring DecodeBase64url(REALstring s);
REALstring uuEncode(REALstring data, REALstring name, int64_t mode);
REALstring uuDecode(REALstring data, REALstring *name, int64_t *mode);
REALstring EncodeBase64e(REALobject instance, REALstring s, int64_t breakposition,
                         REALstring breakstring);
REALstring DecodeBase64e(REALobject instance, REALstring s);
