#pragma once

#include <QByteArray>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// One object of type T per QML engine: QML's singleton `create` and C++'s
// `of` find the one the start-up installed on the engine, else make an empty
// one the engine owns. The engine keeps only a pointer, cleared when the
// object ends first. T: a QObject made with a parent.
template <class T>
class TessaroEngineService {
public:
    static T* create(QQmlEngine* engine)
    {
        T* object = of(engine);
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

    static T* of(QQmlEngine* engine)
    {
        if (!engine)
            return nullptr;
        if (auto* found = qobject_cast<T*>(engine->property(key().constData()).template value<QObject*>()))
            return found;
        auto* object = new T(static_cast<QObject*>(engine));
        install(*engine, *object);
        return object;
    }

    static void install(QQmlEngine& engine, T& object)
    {
        engine.setProperty(key().constData(), QVariant::fromValue(static_cast<QObject*>(&object)));
        QObject::connect(&object, &QObject::destroyed, &engine, [engine = &engine, address = static_cast<QObject*>(&object)] {
            if (engine->property(key().constData()).template value<QObject*>() == address)
                engine->setProperty(key().constData(), QVariant());
        });
    }

private:
    static QByteArray key() { return QByteArray("_tessaroEngineService_") + T::staticMetaObject.className(); }
};
