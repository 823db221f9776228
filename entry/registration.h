// Registration of the plug-in's class and global methods, in the steps of a load.
#pragma once

// Checks, normalises and registers the class Base64QVZ.
void RegisterBase64Class();

// Applies the flag rule to the global method table in place.
void FixGlobalMethodFlags();

// The one-by-one route: each global method checked and offered to the host in table order.
void RegisterGlobalMethodsOneByOne();

// The module route: the module Base64GlobalsQVZ with copies of the global methods and the
// hidden shared property `Debugging`, built on the heap and never freed.
void RegisterGlobalsModule();
