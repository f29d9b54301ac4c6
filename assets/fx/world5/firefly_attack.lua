-- Garden 5: the firefly bites the cursor. A bright flash of green sparks
-- spreads in a ring and fades quickly.

SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(32)

pPosition:Init(dLocus + fRange(Vec2(-4, -48), Vec2(4, -40)))
pVelocity:Init(fRange(Vec2(-130, -130), Vec2(130, 130)))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(Color(0.8, 1, 0.5, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.8, 1, 0.5), fFade(pAge, 1, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local fired = false

function Update(seconds)
  if gActive and not fired then
    fired = true
    CreateParticles(28)
  end
end
