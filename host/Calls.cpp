// Calls by declaration, as the engine's callers make them: a receiver's class and the member a
// name or a call site means there, then the read, the assignment or the call of what it resolved
// to. Lookup and overload choice are in Members, the conversions in Conversions, the libffi call
// in FfiCall.
#include "Members.h"
#include "tkvhost/Conversions.h"
#include "tkvhost/Lookup.h"

namespace host {

namespace {

[[noreturn]] void NilObject(std::string_view member) {
    REALobject e = Host::Instance().NewInstance("NilObjectException");
    Value exception = Value::AdoptObject(e);
    Host::Instance().Set(exception, "Message", String("Nil object: cannot use member " + std::string(member)));
    throw ScriptException(exception);
}

// The receiver that is not a held object, a live one: through a reference, Nil, another kind,
// or an object killed under its value (the live set's search names it).
[[gnu::noinline]] const ClassInfo &ClassOfOtherSelf(const Value &self, std::string_view member) {
    const Value &v = self.kind() == Kind::ByRef ? self.Target() : self;
    if (v.kind() == Kind::Object) return *CheckedObject(TheState(), v.AsObject(), "ClassOf")->cls;
    if (v.kind() == Kind::Nil) NilObject(member);
    throw CallError("cannot use member " + std::string(member) + " of " + v.Describe() + ": not an object");
}

inline const ClassInfo &ClassOfSelf(const Host &, const Value &self, std::string_view member) {
    if (self.kind() == Kind::Object) [[likely]]
        if (const ObjectHeader *header = HeldObjectHeader(self.AsObject())) [[likely]]
            return *header->cls;
    return ClassOfOtherSelf(self, member);
}

REALobject SelfObject(const Value &self) { return (self.kind() == Kind::ByRef ? self.Target() : self).AsObject(); }

const ClassInfo &RequireClassInfo(std::string_view className) {
    const ClassInfo *cls = Host::Instance().FindClass(className);
    if (!cls) throw CallError("unknown class " + std::string(className));
    return *cls;
}

// ---- Uses of a member, once it is resolved ----

[[gnu::noinline]] Value ReadUntypedMember(Host::State &state, const ClassInfo &cls, const Member &member,
                                          REALobject object, std::string_view name) {
    if (member.readProperty) return GetProperty(state, object, *member.readProperty, member.readShape);
    if (member.readMethod) return Invoke(state, member.readPrepared, object, {});
    if (!member.overloads.empty())
        throw CallError(cls.name + "." + std::string(name) +
                        " is a method, not a property: it needs a call with its parameters; declarations:" +
                        ListDeclarations(member.overloads));
    throw CallError("class " + cls.name + " has no property " + std::string(name));
}

[[gnu::noinline]] void WriteUntypedMember(Host::State &state, const ClassInfo &cls, const Member &member,
                                          REALobject object, std::string_view name, const Value &value,
                                          const ClassInfo *valueAs) {
    if (member.writeProperty)
        return SetProperty(state, object, *member.writeProperty, member.writeShape, member.writeClass, value, valueAs);
    if (const MethodInfo *m = member.writeMethod) {
        if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
        return CallSetter(state, *m, member.writeShape, member.writeClass, object, value, valueAs);
    }
    throw CallError("class " + cls.name + " has no property " + std::string(name) + " to assign");
}

// The typed entry where the member has one, called from the use itself; the others out of line.
inline Value ReadMember(Host::State &state, const ClassInfo &cls, const Member &member, REALobject object,
                        std::string_view name) {
    if (member.typedRead) [[likely]]
        return member.typedRead(state, member, object);
    return ReadUntypedMember(state, cls, member, object, name);
}

inline void WriteMember(Host::State &state, const ClassInfo &cls, const Member &member, REALobject object,
                        std::string_view name, const Value &value, const ClassInfo *valueAs = nullptr) {
    if (member.typedWrite) [[likely]]
        return member.typedWrite(state, member, object, value, valueAs);
    WriteUntypedMember(state, cls, member, object, name, value, valueAs);
}

Value CallMember(Host &host, Host::State &state, const ClassInfo &cls, const Member &member, const Value &self,
                 std::string_view name, Arguments args, ArgumentClasses argumentsAs = {}) {
    if (member.overloads.empty()) {
        if (member.isProperty) {
            if (!args.empty()) throw CallError(cls.name + "." + std::string(name) + " is a property and takes no arguments");
            return host.Get(self, name);
        }
        throw CallError("class " + cls.name + " has no method " + std::string(name));
    }
    const PreparedMethod &chosen = Choose(member.overloads, args, CallName{cls.name, name}, argumentsAs);
    return Invoke(state, chosen, SelfObject(self), args);
}

Value CallSharedMember(Host::State &state, const ClassInfo &cls, const Member &member, std::string_view name,
                       Arguments args, ArgumentClasses argumentsAs = {}) {
    if (member.sharedOverloads.empty()) throw CallError("class " + cls.name + " has no shared method " + std::string(name));
    const PreparedMethod &chosen = Choose(member.sharedOverloads, args, CallName{cls.name, name}, argumentsAs);
    return Invoke(state, chosen, nullptr, args);
}

}  // namespace

// ---- Host members ----

Value Host::Convert(const Value &value, const TypeRef &type) { return ConvertTo(value, type); }

Value Host::New(std::string_view className, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    return New(cls, args);
}

Value Host::New(const ClassInfo &cls, std::span<const Value> args, std::span<const ClassInfo *const> argumentsAs) {
    if (cls.isExtension) throw CallError(cls.name + " is an extension, not a class");
    const std::vector<PreparedMethod> &constructors = MemberOf(*state_, cls, "Constructor").constructors;
    if (constructors.empty() && !args.empty())
        throw CallError("class " + cls.name + " declares no Constructor, so New takes no arguments; got " +
                        DescribeArgs(args));
    const PreparedMethod *chosen =
        constructors.empty() ? nullptr : &Choose(constructors, args, CallName{cls.name, "Constructor"}, argumentsAs);
    Value instance;
    {
        NestingScope nesting(*state_);  // a raise by a class constructor surfaces after New returns
        instance = Value::AdoptObject(CreateInstance(*state_, cls));
    }
    if (chosen) Invoke(*state_, *chosen, instance.AsObject(), args);
    FinishCall(*state_);
    return instance;
}

Value Host::Call(const Value &self, std::string_view name, std::vector<Value> args) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    return CallMember(*this, *state_, cls, MemberOf(*state_, cls, name), self, name, args);
}

Value Host::CallShared(std::string_view className, std::string_view name, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    return CallSharedMember(*state_, cls, MemberOf(*state_, cls, name), name, args);
}

Value Host::Get(const Value &self, std::string_view name) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    return ReadMember(*state_, cls, MemberOf(*state_, cls, name), SelfObject(self), name);
}

void Host::Set(const Value &self, std::string_view name, Value value) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    WriteMember(*state_, cls, MemberOf(*state_, cls, name), SelfObject(self), name, value);
}

Value Host::Constant(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    if (const ConstantInfo *c = MemberOf(*state_, cls, name).constantOnly) return c->value;
    throw CallError("class " + cls.name + " has no constant " + std::string(name));
}

Value Host::GetShared(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    const Member &member = MemberOf(*state_, cls, name);
    if (member.constant) return member.constant->value;
    if (member.sharedReadMethod) return Invoke(*state_, member.sharedReadPrepared, nullptr, {});
    throw CallError("class " + cls.name + " has no constant or shared property " + std::string(name));
}

void Host::SetShared(std::string_view className, std::string_view name, Value value) {
    const ClassInfo &cls = RequireClassInfo(className);
    const Member &member = MemberOf(*state_, cls, name);
    if (const MethodInfo *m = member.sharedWriteMethod) {
        if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
        return CallSetter(*state_, *m, member.sharedWriteShape, member.sharedWriteClass, nullptr, value);
    }
    throw CallError("class " + cls.name + " has no shared property " + std::string(name) + " to assign");
}

// ---- Through call sites ----

Value Host::Get(const Value &self, const CallSite &site) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    return ReadMember(*state_, cls, member, SelfObject(self), site.Name());
}

void Host::Set(const Value &self, const CallSite &site, const Value &value) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    WriteMember(*state_, cls, member, SelfObject(self), site.Name(), value);
}

Value Host::Call(const Value &self, const CallSite &site, std::span<const Value> args) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    return CallMember(*this, *state_, cls, member, self, site.Name(), args);
}

// ---- Through call sites, on a declared class ----

namespace {

const ClassInfo &DeclaredOrOwn(const Host &host, const Value &self, const ClassInfo &as, std::string_view member) {
    const ClassInfo &own = ClassOfSelf(host, self, member);
    return &own == &as || InheritsFrom(&own, &as) ? own : as;
}

}  // namespace

Value Host::Get(const Value &self, const ClassInfo &as, const CallSite &site) {
    const ClassInfo &cls = DeclaredOrOwn(*this, self, as, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    return ReadMember(*state_, cls, member, SelfObject(self), site.Name());
}

void Host::Set(const Value &self, const ClassInfo &as, const CallSite &site, const Value &value,
               const ClassInfo *valueAs) {
    const ClassInfo &cls = DeclaredOrOwn(*this, self, as, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    WriteMember(*state_, cls, member, SelfObject(self), site.Name(), value, valueAs);
}

Value Host::Call(const Value &self, const ClassInfo &as, const CallSite &site, std::span<const Value> args,
                 std::span<const ClassInfo *const> argumentsAs) {
    const ClassInfo &cls = DeclaredOrOwn(*this, self, as, site.Name());
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    return CallMember(*this, *state_, cls, member, self, site.Name(), args, argumentsAs);
}

Value Host::CallShared(const ClassInfo &cls, const CallSite &site, std::span<const Value> args,
                       std::span<const ClassInfo *const> argumentsAs) {
    const Member &member = SiteMember(*state_, site.Name(), cls, site.cache_);
    return CallSharedMember(*state_, cls, member, site.Name(), args, argumentsAs);
}

}  // namespace host
