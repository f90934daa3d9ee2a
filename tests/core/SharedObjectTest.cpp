#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/SharedDataHolder.h"
#include "core/SharedObject.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"

namespace {

class CCounted : public CKvSharedObject {
public:
    explicit CCounted(int& deletions) : m_deletions(deletions) {}
    ~CCounted() override { ++m_deletions; }

private:
    int& m_deletions;
};

TEST(SharedObject, IsDeletedOnceByTheLastRelease) {
    int deletions = 0;
    auto* object = new CCounted(deletions);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->AddRef();
    object->Release();
    EXPECT_EQ(deletions, 0);
    object->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(SharedObject, RefHoldsExactlyOneReferencePerHandle) {
    int deletions = 0;
    {
        CKvRef<CCounted> first = MakeRef<CCounted>(deletions);
        EXPECT_EQ(first->GetRefCount(), 1);
        CKvRef<CCounted> copy = first;
        CKvRef<CKvSharedObject> base = copy;  // a handle of a base class shares the same count
        EXPECT_EQ(first->GetRefCount(), 3);
        CKvRef<CCounted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(first->GetRefCount(), 3);
        EXPECT_TRUE(moved == first);
        base.Reset();
        moved = nullptr;
        EXPECT_EQ(first->GetRefCount(), 1);
        auto retained = CKvRef<CCounted>::Retain(first.Get());
        EXPECT_EQ(first->GetRefCount(), 2);
        first = retained;  // self-assignment through another handle
        EXPECT_EQ(first->GetRefCount(), 2);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SharedObject, CountsStayExactAcrossThreads) {
    int deletions = 0;
    auto shared = MakeRef<CCounted>(deletions);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) CKvRef<CCounted> copy = shared;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared.Reset();
    EXPECT_EQ(deletions, 1);
}

TEST(Versioned, StampsAreFreshForEveryObjectAndChange) {
    CKvVersioned a;
    CKvVersioned b;
    EXPECT_EQ(b.GetStamp(), a.GetStamp() + 1) << "consecutive constructions";
    const std::uint32_t before = b.GetStamp();
    const std::uint32_t touched = a.Touch();
    EXPECT_EQ(touched, a.GetStamp());
    EXPECT_GT(touched, before);
    const CKvVersioned copy = a;
    EXPECT_GT(copy.GetStamp(), touched) << "a copy is a new object";
    EXPECT_EQ(CKvVersioned::GetStamp(nullptr), 0u);
    EXPECT_EQ(CKvVersioned::GetStamp(&copy), copy.GetStamp());
}

class CPayload : public CKvSharedResource {
public:
    CPayload() { AddTypeId<CPayload>(); }
    CPayload(const CPayload&) = default;
    int value = 0;
};

class CDerivedPayload : public CPayload {
public:
    CDerivedPayload() { AddTypeId<CDerivedPayload>(); }
};

class COtherPayload : public CKvSharedResource {
public:
    COtherPayload() { AddTypeId<COtherPayload>(); }
};

TEST(RunTimeTypeInfo, KnowsEveryClassOfTheChain) {
    auto derived = MakeRef<CDerivedPayload>();
    EXPECT_TRUE(derived->IsKindOf<CDerivedPayload>());
    EXPECT_TRUE(derived->IsKindOf<CPayload>());
    EXPECT_TRUE(derived->IsKindOf<CKvSharedResource>());
    EXPECT_TRUE(derived->IsKindOf<CKvRunTimeTypeInfo>());
    EXPECT_FALSE(derived->IsKindOf<COtherPayload>());
    EXPECT_FALSE(MakeRef<CPayload>()->IsKindOf<CDerivedPayload>());
    EXPECT_NE(CKvRunTimeTypeInfo::TypeIdOf<CPayload>(), CKvRunTimeTypeInfo::TypeIdOf<COtherPayload>());
    const CDerivedPayload copy = *derived;
    EXPECT_TRUE(copy.IsKindOf<CDerivedPayload>()) << "a copy keeps its classes";
}

TEST(SharedDataHolder, SharesUntilWrittenAndRefusesForeignPayloads) {
    CKvSharedDataHolder<CPayload> a;
    a.Write().value = 1;
    CKvSharedDataHolder<CPayload> b = a;
    EXPECT_EQ(&a.Read(), &b.Read()) << "copies share the payload";
    b.Write().value = 2;
    EXPECT_NE(&a.Read(), &b.Read());
    EXPECT_EQ(a.Read().value, 1);
    EXPECT_EQ(b.Read().value, 2);
    const CPayload* unique = &b.Read();
    b.Write().value = 3;
    EXPECT_EQ(&b.Read(), unique) << "a payload held once is written in place";

    EXPECT_FALSE(b.SetSharedData(MakeRef<COtherPayload>()));
    EXPECT_FALSE(b.SetSharedData(nullptr));
    EXPECT_EQ(b.Read().value, 3) << "a refused payload changes nothing";
    EXPECT_TRUE(b.SetSharedData(a.GetSharedData()));
    EXPECT_EQ(&b.Read(), &a.Read());
    EXPECT_TRUE(b.SetSharedData(MakeRef<CDerivedPayload>())) << "a derived payload class is accepted";
}

}  // namespace
