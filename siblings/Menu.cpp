// "NSMenuTKV": a menu wrapper with its title.
#include "Wrappers.h"

namespace siblings {

namespace {

void MenuConstructor(REALobject self, REALstring title) {
    RunToolkitOperation([&] {
        OwnedCFString titleText(CreateCFStringFromHostString(title));
        id menu = Send<"alloc", id>(ClassNamed<"NSMenu">());
        StoreOwnedObject(self, Send<"initWithTitle:", id>(menu, ObjectFromCFString(titleText.get())));
    });
}

void MenuSetTitle(REALobject self, REALstring title) {
    RunToolkitOperation([&] {
        OwnedCFString titleText(CreateCFStringFromHostString(title));
        Send<"setTitle:">(HandleOf(self), ObjectFromCFString(titleText.get()));
    });
}

REALproperty gMenuProperties[] = {HandleField()};
REALmethodDefinition gMenuMethods[] = {
    TKV_METHOD(MenuConstructor, "Constructor(title as string)"),
    TKV_FUNCTION_STATE((Rows::Get<"title", String>), MenuSetTitle, "title as string"),
};

}  // namespace

REALclassDefinition gMenuClass = MakeWrapperClassRecord({
    .name = "NSMenuTKV",
    .properties = gMenuProperties,
    .methods = gMenuMethods,
});

}  // namespace siblings
