-- A press on a potion's button: a ring of pale green glints flies out of
-- the button and fades within half a second. Every activation throws one
-- ring; the script takes the activation back once it has thrown it.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
pVelocity = Allocate(2)
SetNumParticles(48)

pPosition:Init(dLocus + fRange(Vec2(-4, -4), Vec2(4, 4)))
pVelocity:Init(fRange(Vec2(-120, -120), Vec2(120, 120)))
pScale:Init(fRange(0.5, 1.2))
pColor:Init(Color(0.75, 1, 0.6, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(0.75, 1, 0.6), fFade(pAge, 1, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

function Update(seconds)
  if gActive then
    gActive = false
    CreateParticles(24)
  end
end
