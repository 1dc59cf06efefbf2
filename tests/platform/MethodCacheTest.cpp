// The method cache: a method added to a class is seen at once by the class and every class below
// it, whatever they had looked up before, and the caches of every other class are kept.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Support.h"

namespace {

int AnswerOne(id, SEL) { return 1; }
int AnswerTwo(id, SEL) { return 2; }
int AnswerThree(id, SEL) { return 3; }

// top < middle < bottom, and beside them an unrelated class, each made fresh under a prefix so
// that every test starts from empty tables.
struct Family {
    Class top, middle, bottom, unrelated;

    explicit Family(const std::string &prefix) {
        top = Make(prefix + "Top", Cls("NSObject"));
        middle = Make(prefix + "Middle", top);
        bottom = Make(prefix + "Bottom", middle);
        unrelated = Make(prefix + "Unrelated", Cls("NSObject"));
    }
    static Class Make(const std::string &name, Class superclass) {
        Class cls = objc_allocateClassPair(superclass, name.c_str(), 0);
        objc_registerClassPair(cls);
        return cls;
    }
};

Class Meta(Class cls) { return object_getClass(reinterpret_cast<id>(cls)); }

// What an instance of `cls` answers to `selector`: its integer, or -1 when it raises.
int Answer(Class cls, const char *selector) {
    id obj = objc::Send<id>(objc::Send<id>(cls, Sel("alloc")), Sel("init"));
    int answer = -1;
    try {
        answer = objc::Send<int>(obj, Sel(selector));
    } catch (id) {
    }
    objc::Send<void>(obj, Sel("release"));
    return answer;
}
int ClassAnswer(Class cls, const char *selector) {
    try {
        return objc::Send<int>(cls, Sel(selector));
    } catch (id) {
        return -1;
    }
}

class MethodCacheTest : public PlatformTest {};

TEST_F(MethodCacheTest, AMethodAddedToAClassReachesWhatItsSubclassesHadLookedUp) {
    struct Case {
        const char *name;
        const char *addedTo;  // "top", "middle" or "bottom"
        int (*imp)(id, SEL);
        std::vector<int> before, after;  // what top, middle and bottom answer
    };
    // Each case starts with `answer` defined on the top class only, and every class looked it up.
    const Case cases[] = {
        {"override in the middle", "middle", &AnswerTwo, {1, 1, 1}, {1, 2, 2}},
        {"override at the bottom", "bottom", &AnswerThree, {1, 1, 1}, {1, 1, 3}},
        {"replacement at the top", "top", &AnswerThree, {1, 1, 1}, {3, 3, 3}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Family f("CacheReach" + std::to_string(n++));
        objc::AddMethod(f.top, "answer", &AnswerOne);
        std::vector<int> before{Answer(f.top, "answer"), Answer(f.middle, "answer"), Answer(f.bottom, "answer")};
        EXPECT_EQ(before, c.before);
        Class target = std::string(c.addedTo) == "top" ? f.top : std::string(c.addedTo) == "middle" ? f.middle : f.bottom;
        class_replaceMethod(target, Sel("answer"), reinterpret_cast<IMP>(c.imp), "i@:");
        std::vector<int> after{Answer(f.top, "answer"), Answer(f.middle, "answer"), Answer(f.bottom, "answer")};
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(MethodCacheTest, ASelectorNoClassAnsweredIsFoundOnceASuperclassGainsIt) {
    Family f("CacheGain");
    EXPECT_EQ(Answer(f.bottom, "lateAnswer"), -1) << "raises: nothing answers yet";
    EXPECT_FALSE(class_respondsToSelector(f.middle, Sel("lateAnswer")));
    objc::AddMethod(f.top, "lateAnswer", &AnswerTwo);
    EXPECT_EQ(Answer(f.bottom, "lateAnswer"), 2);
    EXPECT_TRUE(class_respondsToSelector(f.middle, Sel("lateAnswer")));
    EXPECT_STREQ(class_getMethodTypeEncoding(f.bottom, Sel("lateAnswer")), "i@:");

    // Class methods: the metaclass chain mirrors the class chain.
    EXPECT_EQ(ClassAnswer(f.bottom, "classAnswer"), -1);
    objc::AddMethod(Meta(f.top), "classAnswer", &AnswerThree);
    EXPECT_EQ(ClassAnswer(f.bottom, "classAnswer"), 3);
    EXPECT_EQ(ClassAnswer(f.unrelated, "classAnswer"), -1);
}

TEST_F(MethodCacheTest, AnInstanceMethodOfARootClassReachesItsClassObjects) {
    // A root class's metaclass inherits from the root class itself, so class objects answer the
    // root's instance methods, including one added after they were asked.
    Class root = objc_allocateClassPair(Nil, "CacheRoot", 0);
    objc_registerClassPair(root);
    Class below = Family::Make("CacheRootChild", root);
    EXPECT_EQ(ClassAnswer(root, "rootAnswer"), -1);
    EXPECT_EQ(ClassAnswer(below, "rootAnswer"), -1);
    objc::AddMethod(root, "rootAnswer", &AnswerOne);
    EXPECT_EQ(ClassAnswer(root, "rootAnswer"), 1);
    EXPECT_EQ(ClassAnswer(below, "rootAnswer"), 1);
}

TEST_F(MethodCacheTest, AMethodAddedToASubclassKeepsTheCachesOfEveryOtherClass) {
    struct Case {
        const char *addedTo;
        std::vector<bool> emptied;  // top, middle, bottom, unrelated
    };
    const Case cases[] = {
        {"bottom", {false, false, true, false}},
        {"middle", {false, true, true, false}},
        {"unrelated", {false, false, false, true}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addedTo);
        Family f("CacheKeep" + std::to_string(n++));
        objc::AddMethod(f.top, "answer", &AnswerOne);
        const Class all[] = {f.top, f.middle, f.bottom, f.unrelated};
        Answer(Cls("NSObject"), "unanswered");
        for (Class cls : all) {
            Answer(cls, "answer");
            Answer(cls, "unanswered");
        }
        std::vector<size_t> before;
        for (Class cls : all) {
            before.push_back(TKVMethodCacheCount(cls));
            EXPECT_GE(before.back(), 4u) << class_getName(cls) << " remembers init, release and the two selectors asked";
        }
        Class target = std::string(c.addedTo) == "bottom"   ? f.bottom
                       : std::string(c.addedTo) == "middle" ? f.middle
                                                            : f.unrelated;
        objc::AddMethod(target, "added", &AnswerTwo);
        std::vector<bool> emptied;
        for (size_t i = 0; i < 4; ++i) {
            size_t now = TKVMethodCacheCount(all[i]);
            emptied.push_back(now == 0);
            if (now != 0) EXPECT_EQ(now, before[i]) << class_getName(all[i]) << " kept every look-up";
        }
        EXPECT_EQ(emptied, c.emptied);
        EXPECT_GT(TKVMethodCacheCount(Cls("NSObject")), 0u) << "the root class keeps its cache too";
    }
}

}  // namespace
