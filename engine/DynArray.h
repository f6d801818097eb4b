// CDynArray: the program's growable array of pointers or small plain records.
// It starts with room for 16 elements and grows by 32; Find binary-searches,
// sorting first when the array is not known to be sorted.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class CDynArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with realloc");

public:
    using Compare = int (*)(const void*, const void*);

    int capacity = 0;
    T* data = nullptr;
    bool sorted = false;
    int count = 0;

    CDynArray() : capacity(16), data(Allocate(16)) {}
    CDynArray(const CDynArray&) = delete;
    CDynArray& operator=(const CDynArray&) = delete;
    ~CDynArray() { Free(); }

    int Append(const T& element)
    {
        if (count >= capacity)
            Resize(capacity + 32);
        data[count++] = element;
        sorted = false;
        return count - 1;
    }

    void SetCount(int n)
    {
        count = n;
        if (n > 0)
            Resize(n);
    }

    void RemoveAt(int i)
    {
        if (i < 0 || i >= count)
            return;
        std::memmove(data + i, data + i + 1, sizeof(T) * static_cast<std::size_t>(count - i - 1));
        --count;
    }

    void Sort(Compare compare)
    {
        if (count > 1)
            std::qsort(data, static_cast<std::size_t>(count), sizeof(T), compare);
        sorted = true;
    }

    // Binary search; compare receives (key, element).
    T* Find(const void* key, Compare compare)
    {
        if (!sorted)
            Sort(compare);
        if (count == 0)
            return nullptr;
        return static_cast<T*>(std::bsearch(key, data, static_cast<std::size_t>(count), sizeof(T), compare));
    }

    // Empty afterwards: a later Append allocates again instead of writing
    // through the freed storage.
    void Free()
    {
        std::free(data);
        data = nullptr;
        capacity = 0;
        count = 0;
    }

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

private:
    static T* Allocate(int n)
    {
        void* p = std::malloc(sizeof(T) * static_cast<std::size_t>(n));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void Resize(int n)
    {
        void* p = std::realloc(data, sizeof(T) * static_cast<std::size_t>(n));
        if (!p)
            throw std::bad_alloc();
        data = static_cast<T*>(p);
        capacity = n;
    }
};

// An array that owns the objects it points to: clearing or destroying it
// deletes every element through its (virtual) destructor.
template <typename T>
class COwningArray : public CDynArray<T*> {
public:
    COwningArray() = default;
    ~COwningArray() { Clear(); }

    void Clear()
    {
        for (int i = 0; i < this->count; ++i) {
            delete this->data[i];
            this->data[i] = nullptr;
        }
        this->count = 0;
    }

    // Deletes one element and closes the gap.
    void DeleteAt(int i)
    {
        if (i < 0 || i >= this->count)
            return;
        delete this->data[i];
        this->RemoveAt(i);
    }
};
