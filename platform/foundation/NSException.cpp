// NSException, the exception-name constants and the raise helpers.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "FoundationPrivate.h"

extern "C" {
id const NSGenericException = TKVConstantString("NSGenericException");
id const NSInvalidArgumentException = TKVConstantString("NSInvalidArgumentException");
id const NSInternalInconsistencyException = TKVConstantString("NSInternalInconsistencyException");
id const NSRangeException = TKVConstantString("NSRangeException");
}

namespace platform {
namespace {

struct ExceptionObject : objc_object {
    Strong name;
    Strong reason;
    Strong userInfo;
};

Class gExceptionClass = Nil;

id ExceptionInit(ExceptionObject *self, SEL, id name, id reason, id userInfo) {
    self->name = name;
    self->reason = reason;
    self->userInfo = userInfo;
    return self;
}

id ExceptionMake(objc_class *cls, SEL, id name, id reason, id userInfo) {
    id obj = objc::Send<id>(cls, platform::Sel<"alloc">());
    obj = objc::Send<id, id, id, id>(obj, platform::Sel<"initWithName:reason:userInfo:">(), name, reason, userInfo);
    return Autorelease(obj);
}

id ExceptionName(ExceptionObject *self, SEL) { return self->name; }
id ExceptionReason(ExceptionObject *self, SEL) { return self->reason; }
id ExceptionUserInfo(ExceptionObject *self, SEL) { return self->userInfo; }
// Cocoa describes an exception by its reason.
id ExceptionDescription(ExceptionObject *self, SEL) { return self->reason ? self->reason.get() : self->name.get(); }
void ExceptionRaise(ExceptionObject *self, SEL) { objc_exception_throw(self); }

void ClassRaiseFormat(objc_class *cls, SEL, id name, id format) {
    id exception = ExceptionMake(cls, nullptr, name, format, nil);
    objc_exception_throw(exception);
}

}  // namespace

[[noreturn]] void Raise(id name, const char *reasonFormat, ...) {
    InPlatform inside;
    char small[512];
    va_list ap;
    va_start(ap, reasonFormat);
    int n = std::vsnprintf(small, sizeof small, reasonFormat, ap);
    va_end(ap);
    std::string reason;
    if (n >= 0 && size_t(n) < sizeof small) {
        reason = small;
    } else if (n >= 0) {
        reason.resize(size_t(n) + 1);
        va_start(ap, reasonFormat);
        std::vsnprintf(reason.data(), reason.size(), reasonFormat, ap);
        va_end(ap);
        reason.pop_back();
    }
    id reasonString = NewString(reason);
    id exception = ExceptionMake(gExceptionClass, nullptr, name, reasonString, nil);
    Release(reasonString);
    objc_exception_throw(exception);
}

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSException) {
    Class exception = DefineClass<ExceptionObject>("NSException", objc_getClass("NSObject"));
    gExceptionClass = exception;
    platform::AddClassMethods(exception, {
        platform::Method("exceptionWithName:reason:userInfo:", &ExceptionMake),
        platform::Method("raise:format:", &ClassRaiseFormat),
    });
    platform::AddMethods(exception, {
        platform::Method("initWithName:reason:userInfo:", &ExceptionInit),
        platform::Method("name", &ExceptionName),
        platform::Method("reason", &ExceptionReason),
        platform::Method("userInfo", &ExceptionUserInfo),
        platform::Method("description", &ExceptionDescription),
        platform::Method("raise", &ExceptionRaise),
    });
}

}  // namespace platform

extern "C" void TKVRaiseException(id name, const char *reasonUTF8) {
    platform::EnsureLoaded();
    platform::Raise(name, "%s", reasonUTF8 ? reasonUTF8 : "");
}
