// Checks of member records (methods, properties, constants, attributes). They only log:
// a defective record is registered all the same. Missing texts go to the log as null texts.
#include "entry/checker.h"
#include "entry/checker_internal.h"
#include "process_state/log.h"

// Walks arrays of member records and logs a line for each defect, leaving the records untouched
// and returning no verdict. Methods, properties and constants follow one pattern: test the
// required fields, then compare the attribute count with its array, and pass the attributes on to
// CheckAttributes only when the two agree. Owner and member names serve only to label the log
// lines.
void CheckAttributes(const char *owner, const char *item, const REALattribute *attributes,
                     int64_t count) {
  if (attributes == nullptr || count == 0) return;
  for (int64_t j = 0; j < count; ++j) {
    const REALattribute &attribute = attributes[j];
    if (attribute.name == nullptr) {
      LogMessageX("Error: %s.%s has an attribute without name! Index: %d", owner, item, Low32(j));
    }
    if (attribute.value == nullptr) {
      LogMessageX("Error: %s.%s has an attribute without value! Name: %s Index: %d", owner, item,
                  attribute.name, Low32(j));
    }
  }
}

// The count arrives as a signed field cast to unsigned, so -1 comes in as a huge number;
// WalkableCount turns it back into no iterations.
void CheckMethods(const char *owner, const REALmethodDefinition *methods, uint64_t count) {
  if (count == 0) return;
  // A count without an array is logged once, and the return keeps the loop from dereferencing
  // null.
  if (methods == nullptr) {
    LogMessageX("Error: method %s.%d is NULL.", owner, 0);
    return;
  }
  for (uint64_t i = 0; i < WalkableCount(count); ++i) {
    const REALmethodDefinition &method = methods[i];
    if (method.function == nullptr) {
      LogMessageX("Error: The method %s.%s has nil function.", owner, method.declaration);
    }
    // Identified by index, since there is no declaration to print. The tests are independent, so
    // one record can produce several lines.
    if (method.declaration == nullptr) {
      LogMessageX("Error: The method %s.%d has nil declaration.", owner, Low32(i));
    }
    // A count of 2 with a null array is logged, as is a count of 0 with an array; 0 with null
    // passes.
    if (Disagree(method.attributeCount, method.attributes)) {
      LogMessageX("Error: The method %s.%s has the wrong attributeCount value: %d", owner,
                  method.declaration, Low32(method.attributeCount));
    } else {
      CheckAttributes(owner, method.declaration, method.attributes, method.attributeCount);
    }
  }
}

void CheckProperties(const char *owner, const REALproperty *properties, uint64_t count) {
  // Returns without a line even when the count is not zero: the pair checks of class and module
  // records already report that mismatch.
  if (properties == nullptr) return;
  for (uint64_t i = 0; i < WalkableCount(count); ++i) {
    const REALproperty &property = properties[i];
    // The standard accessor (-1) counts as a getter; the setter may be missing.
    if (property.getter == nullptr) {
      LogMessageX("Error: The property %s.%s has nil getter.", owner, property.name);
    }
    if (property.name == nullptr) {
      LogMessageX("Error: The property %s.%d has nil name.", owner, Low32(i));
    }
    if (property.type == nullptr) {
      LogMessageX("Error: The property %s.%d has nil type.", owner, Low32(i));
    }
    // The rule here is reversed: this field has to be null, and a set one is reported.
    if (property.editor != nullptr) {
      LogMessageX("Error: The property %s.%s has editor.", owner, property.name);
    }
    if (Disagree(property.enumCount, property.enumEntries)) {
      LogMessageX("Error: The property %s.%s has wrong enumCount: %d", owner, property.name,
                  Low32(property.enumCount));
    }
    if (Disagree(property.attributeCount, property.attributes)) {
      LogMessageX("Error: The property %s.%s has attributes: %d", owner, property.name,
                  Low32(property.attributeCount));
    } else {
      CheckAttributes(owner, property.name, property.attributes, property.attributeCount);
    }
  }
}

void CheckConstants(const char *owner, const REALconstant *constants, uint64_t count) {
  if (count == 0) return;
  // CheckModulePairs has no row for constants, so for a module this is the line that reports a
  // counted but absent array.
  if (constants == nullptr) {
    LogMessageX("Error: Constant %s.%d is NULL.", owner, 0);
    return;
  }
  for (uint64_t i = 0; i < WalkableCount(count); ++i) {
    const REALconstant &constant = constants[i];
    if (constant.declaration == nullptr) {
      LogMessageX("Error: The constant %s.%d has nil declaration.", owner, Low32(i));
    }
    if (Disagree(constant.attributeCount, constant.attributes)) {
      LogMessageX("Error: The constant %s.%s has the wrong attributeCount value: %d", owner,
                  constant.declaration, Low32(constant.attributeCount));
    } else {
      CheckAttributes(owner, constant.declaration, constant.attributes, constant.attributeCount);
    }
  }
}

// Used on the one-by-one route, where a method has no owning record; the messages therefore name
// the method alone.
void CheckGlobalMethod(const REALmethodDefinition *method) {
  if (method == nullptr) return;
  if (method->declaration == nullptr) LogMessageX("Error: A method without declaration.");
  if (method->function == nullptr) {
    LogMessageX("Error: The method %s has no function.", method->declaration);
  }
  if (Disagree(method->attributeCount, method->attributes)) {
    LogMessageX("Error: The method %s has the wrong attributeCount value: %d", method->declaration,
                Low32(method->attributeCount));
  } else {
    CheckAttributes("", method->declaration, method->attributes, method->attributeCount);
  }
}
